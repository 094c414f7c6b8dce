// At every node of the perft trees: the fast check and legality tests agree with the full attack
// test, the evasions are exactly the legal subset of the pseudo-legal moves, every generated move
// passes the pseudo-legality tests, and the quiet checks are exactly the quiet direct checks.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/legalmove.h"
#include "board/notation.h"
#include "movegen_helpers.h"

namespace {

bool kingAttacked(const Board& b, Color side) {
  const Square k = b.kingSquares[side];
  return k != InvalidSquare && b.anyAttacks(k, 1 - side);
}

std::vector<uint64> sortedValues(const std::vector<Move>& moves) {
  std::vector<uint64> v;
  for (Move m : moves) v.push_back(m.value);
  std::sort(v.begin(), v.end());
  return v;
}

struct Walker {
  int failures = 0;
  const char* fen;

  void expect(bool ok, const Board& b, const char* what, Move m) {
    if (ok || failures > 10) return;
    ++failures;
    ADD_FAILURE() << what << " in " << fen << " after/at move " << coords(m) << " hash " << b.hash;
  }

  void node(Board& b, int depth) {
    const Color s = b.side;
    const bool inCheck = b.checkStatus() == InCheck;
    expect(inCheck == kingAttacked(b, s), b, "cached check state", NullMove);

    Move_Generator g(b, nullptr, 0, NullMove);
    Move list[MaxMoves];
    int n = g.generateCaptures(list);
    const int nc = n;
    n += g.generateNonCaptures(list + n, MaxMoves - n);
    std::vector<Move> pseudo(list, list + n);

    BoardState state;
    b.saveState(state);
    std::vector<Move> legal;
    for (int i = 0; i < n; ++i) {
      const Move m = list[i];
      expect(isPseudoLegalMove(b, m), b, "generated move fails isPseudoLegalMove", m);
      if (i >= nc) expect(Board::isPseudoLegalQuiet(b, m), b, "quiet move fails isPseudoLegalQuiet", m);
      b.doMove(m);
      const bool ok = !kingAttacked(b, s);
      if (!inCheck) expect(b.wasLegal(m) == ok, b, "wasLegal disagrees", m);
      b.undoMove(m, state);
      if (ok) legal.push_back(m);
    }

    if (inCheck) {
      std::vector<Move> ev = evasions(b);
      expect(sortedValues(ev) == sortedValues(legal), b, "evasions differ from the legal moves", NullMove);
    } else {
      // Quiet direct checks: the moved man attacks the enemy king afterwards.
      std::vector<Move> expected;
      const Square enemyKing = b.kingSquares[1 - s];
      for (int i = nc; i < n; ++i) {
        const Move m = list[i];
        if (m.piece() == King || enemyKing == InvalidSquare) continue;
        b.doMove(m);
        if (b.attackers(enemyKing, s).isSet(m.to())) expected.push_back(m);
        b.undoMove(m, state);
      }
      Move checks[MaxMoves];
      const int k = g.generateChecks(checks);
      expect(sortedValues(std::vector<Move>(checks, checks + k)) == sortedValues(expected), b,
             "generateChecks differs from the quiet direct checks", NullMove);
    }

    Move legalList[MaxMoves];
    const int nl = generateLegalMoves(b, legalList);
    expect(sortedValues(std::vector<Move>(legalList, legalList + nl)) == sortedValues(legal), b,
           "generateLegalMoves differs", NullMove);

    if (depth == 0) return;
    for (Move m : legal) {
      b.doMove(m);
      const int fast = b.checkStatusAfterMove(m);
      expect(fast == (kingAttacked(b, b.side) ? InCheck : NoCheck), b, "checkStatusAfterMove disagrees", m);
      node(b, depth - 1);
      b.undoMove(m, state);
      expect(b.hash == state.hash, b, "undo did not restore the hash", m);
    }
  }
};

struct TreeCase {
  const char* fen;
  int depth;
};

const TreeCase Trees[] = {
    {StartFen, 3},      {KiwipeteFen, 2},  {EndgameFen, 4},
    {PromotionsFen, 3}, {TalkchessFen, 2}, {MiddlegameFen, 2},
    // En passant around checks: taking the checking pawn; a rank pin through both pawns; a
    // capture that lands between a slider and the king; captures that open the taken pawn's
    // diagonal, out of check and in check (the last three only reachable through FEN).
    {"8/8/8/2k5/3Pp3/8/8/4K2R b K d3 0 1", 3},
    {"8/8/8/K1pP3q/8/8/8/7k w - c6 0 1", 3},
    {"8/2q5/8/KpP5/8/8/8/7k w - b6 0 1", 3},
    {"8/8/5k2/8/2pP4/8/8/B3K3 b - d3 0 1", 2},
    {"8/8/8/4k3/2pP4/8/8/B3K3 b - d3 0 1", 2},
};

}  // namespace

TEST(Consistency, FastTestsAgreeWithFullOnesAtEveryNode) {
  for (const TreeCase& t : Trees) {
    Board b = boardFromFen(t.fen);
    Walker w;
    w.fen = t.fen;
    w.node(b, t.depth);
  }
}

// Every legal move of the positions and of their children reads back from its SAN and from its
// coordinate text.
TEST(Consistency, SanAndCoordinateRoundTrips) {
  const char* fens[] = {StartFen,    KiwipeteFen,   EndgameFen,  PromotionsFen,
                        TalkchessFen, MiddlegameFen, "8/8/8/2k5/3Pp3/8/8/4K2R b K d3 0 1"};
  for (const char* fen : fens) {
    Board root = boardFromFen(fen);
    Move rootMoves[MaxMoves];
    const int nr = generateLegalMoves(root, rootMoves);
    for (int r = -1; r < nr; ++r) {
      Board b = root;
      if (r >= 0) b.doMove(rootMoves[r]);
      Move list[MaxMoves];
      const int n = generateLegalMoves(b, list);
      for (int i = 0; i < n; ++i) {
        const Move m = list[i];
        char san[8], coord[8];
        moveToSan(b, m, san);
        moveToCoordinates(m, coord);
        const uint64 hash = b.hash;
        EXPECT_EQ(sanToMove(b, b.side, san), m) << fen << " " << san;
        EXPECT_EQ(legalMoveFromText(b, san), m) << fen << " " << san;
        EXPECT_EQ(legalMoveFromText(b, coord), m) << fen << " " << coord;
        EXPECT_TRUE(isMoveText(b, san)) << san;
        EXPECT_EQ(b.hash, hash);
      }
    }
  }
}
