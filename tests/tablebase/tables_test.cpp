// The three-man tables the build puts beside the program, read through the probe as the search
// reads them: every legal position of each table, either colour on either side, scores exactly what
// its best move leads to one ply deeper, checkmate and stalemate scored from the rules alone.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/tables.h"
#include "tablebase/tablebase.h"
#include "tests/tablebase/boards.h"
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
              Board b = tbtest::kingManAgainstKing(sk, wk, p, type, strong, mover);
              if (b.anyAttacks(b.kingSquare(oppositeColor(mover)), mover)) continue;
              int probed = 99999;
              const int hit = probeTablebase(b, probed, 0);
              bool ok = true;
              const int expected = tbtest::fromMoves(b, ok);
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
