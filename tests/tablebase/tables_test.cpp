// The three-man tables the build puts beside the program, read through the probe as the search
// reads them: every legal position of each table, either colour on either side, scores exactly what
// its best move leads to one ply deeper, checkmate and stalemate scored from the rules alone.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/tables.h"
#include "tablebase/tablebase.h"
#include "tests/tablebase/fixture.h"

namespace {

class BuildTables : public TablebaseTest {
 protected:
  void SetUp() override {
    TablebaseTest::SetUp();
    initBitboards();
    initAttackTables();
    ASSERT_EQ(initTablebases("TB", 4096), 3);
  }
};

// The value of the position for the side to move from its moves alone, at ply 0: the best of what
// its moves lead to, probed one ply deeper. Mate scores count from the root, so a search that
// stopped here would give the same.
int fromMoves(Board& b, bool& ok) {
  Move moves[MaxMoves];
  const int n = generateLegalMoves(b, moves);
  if (n == 0) return b.checkStatus() == InCheck ? -10000 : 0;
  int best = -20000;
  BoardState state;
  b.saveState(state);
  for (int i = 0; i < n; ++i) {
    b.doMove(moves[i]);
    int s = 0;
    if (b.material[White].men() + b.material[Black].men() > 2 && !probeTablebase(b, s, 1)) ok = false;
    b.undoMove(moves[i], state);
    best = std::max(best, -s);
  }
  return best;
}

TEST_F(BuildTables, EveryPositionIsWorthItsBestMove) {
  const PieceType types[] = {Pawn, Knight, Bishop, Rook, Queen};
  for (PieceType type : types)
    for (Color strong : {White, Black})
      for (Color mover : {White, Black}) {
        int checked = 0, wrong = 0;
        for (int sk = 0; sk < 64; ++sk)
          for (int wk = 0; wk < 64; ++wk)
            for (int p = 0; p < 64; ++p) {
              if (sk == wk || p == sk || p == wk) continue;
              if (type == Pawn && (p < 8 || p >= 56)) continue;
              Board b;
              for (int sq = 0; sq < 64; ++sq) b.setSquare(sq, 0);
              b.setSquare(sk, pieceCode(King, strong));
              b.setSquare(wk, pieceCode(King, oppositeColor(strong)));
              b.setSquare(p, pieceCode(type, strong));
              b.setCastleStatus(CastleNone, White);
              b.setCastleStatus(CastleNone, Black);
              b.setSideToMove(mover);
              b.enPassant = InvalidSquare;
              b.halfMoveCounter = 0;
              b.checkState = 2;
              b.updateDerivedState();
              b.resetKeyHistory();
              if (b.anyAttacks(b.kingSquare(oppositeColor(mover)), mover)) continue;
              int probed = 99999;
              const int hit = probeTablebase(b, probed, 0);
              bool ok = true;
              const int expected = fromMoves(b, ok);
              ++checked;
              if (!hit || !ok || probed != expected) {
                if (++wrong <= 5)
                  ADD_FAILURE() << "type " << type << " strong " << strong << " mover " << mover << " kings " << sk
                                << "," << wk << " man " << p << ": probe " << hit << "/" << probed << ", moves "
                                << ok << "/" << expected;
              }
            }
        EXPECT_GT(checked, 100000);
        EXPECT_EQ(wrong, 0) << "type " << type << " strong " << strong << " mover " << mover;
      }
}

}  // namespace
