// Generation order and content of the capture, quiet, check and evasion generators.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/legalmove.h"
#include "movegen_helpers.h"

namespace {

bool contains(const std::vector<Move>& moves, const std::string& text) {
  for (Move m : moves)
    if (coords(m) == text) return true;
  return false;
}

}  // namespace

TEST(GenerationOrder, InitialPosition) {
  Board b = boardFromFen(StartFen);
  EXPECT_TRUE(captures(b).empty());
  EXPECT_EQ(coords(quiets(b)),
            "b1a3 b1c3 g1f3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 "
            "g2g4 h2h3 h2h4");
  b.doMove(Move(52, 36, Pawn, NoPieceType, 0, NormalMove));  // e2e4
  EXPECT_EQ(coords(quiets(b)).substr(0, 39), "b8a6 b8c6 g8f6 g8h6 a7a6 a7a5 b7b6 b7b5");
}

TEST(GenerationOrder, CapturesPromotionsAndEnPassant) {
  struct Case {
    const char* fen;
    int ply;
    const char* expected;
  } cases[] = {
      // Pawn captures towards the h-file first for White, all four promotions only at ply 0.
      {"r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 0,
       "b7c8q b7c8n b7c8r b7c8b b7a8q b7a8n b7a8r b7a8b b7b8q b7b8n b7b8r b7b8b"},
      {"r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 1, "b7c8q b7c8n b7a8q b7a8n b7b8q b7b8n"},
      // Black takes towards the a-file first.
      {"4k3/8/8/8/8/8/1p6/R1N1K3 b - - 0 1", 1, "b2a1q b2a1n b2c1q b2c1n b2b1q b2b1n"},
      // En passant: the pawn on the higher square first.
      {"4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", 0, "e5d6 c5d6"},
      {"4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1", 0, "e4d3 c4d3"},
      // Piece captures by the square of the man, then by target square.
      {"4k3/2p5/3p4/1N6/8/8/8/3RK3 w - - 0 1", 0, "b5c7 b5d6 d1d6"},
      // No king capture next to the enemy king; one onto a square a pawn guards is generated.
      {"8/8/8/8/8/3k4/3p4/3K4 w - - 0 1", 0, ""},
      {"7k/8/8/8/8/2p5/3p4/3K4 w - - 0 1", 0, "d1d2"},
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    EXPECT_EQ(coords(captures(b, c.ply)), c.expected) << c.fen << " ply " << c.ply;
  }
}

TEST(GenerationOrder, RayTablesAndSliderWalks) {
  const Square d5 = 27;
  std::string diag, straight;
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; diagonalRays[d5][r][i] != 255; ++i) diag += coords(Move(0, diagonalRays[d5][r][i], 0, 0, 0, 0)).substr(2, 2) + " ";
    for (int i = 0; rankFileRays[d5][r][i] != 255; ++i) straight += coords(Move(0, rankFileRays[d5][r][i], 0, 0, 0, 0)).substr(2, 2) + " ";
    diag += "| ";
    straight += "| ";
  }
  EXPECT_EQ(diag, "e6 f7 g8 | c6 b7 a8 | e4 f3 g2 h1 | c4 b3 a2 | ");
  EXPECT_EQ(straight, "d6 d7 d8 | d4 d3 d2 d1 | e5 f5 g5 h5 | c5 b5 a5 | ");
  EXPECT_EQ(diagonalRays[0][0][0], 255);  // a8 has nothing up towards the h-file

  // Men by square; a queen walks the bishop rays before the rook rays, each ray outward.
  Board b = boardFromFen("4k3/8/8/3B4/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(coords(quiets(b)),
            "d5e6 d5f7 d5g8 d5c6 d5b7 d5a8 d5e4 d5f3 d5g2 d5h1 d5c4 d5b3 d5a2 e1d2 e1e2 e1f2 e1d1 e1f1");
  b = boardFromFen("4k3/8/8/8/8/8/1P6/Q3K3 w - - 0 1");
  EXPECT_EQ(coords(quiets(b)), "a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 a1b1 a1c1 a1d1 e1d2 e1e2 e1f2 e1d1 e1f1 b2b3 b2b4");
}

TEST(GenerationOrder, CastlingConditions) {
  struct Case {
    const char* fen;
    bool kingSide, queenSide;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
      {"4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, false},  // in check
      {"5rk1/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},    // f1 attacked
      {"3r2k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // d1 attacked
      {"1r4k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},    // only b1 attacked: allowed
      {"2r3k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // c1 attacked
      {"6k1/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false},  // men between
      {"6k1/8/8/8/8/8/8/R3K2R w K - 0 1", true, false},      // king side only
      {"6k1/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    const std::vector<Move> q = quiets(b);
    EXPECT_EQ(contains(q, "e1g1"), c.kingSide) << c.fen;
    EXPECT_EQ(contains(q, "e1c1"), c.queenSide) << c.fen;
  }
  Board b = boardFromFen("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1");
  const std::vector<Move> q = quiets(b);
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q[0], castleMoves[Black][0]);
  EXPECT_EQ(q[1], castleMoves[Black][1]);
}

// Rights the board still claims while the rook is gone (edited position) give no castling.
TEST(GenerationOrder, CastlingNeedsTheRook) {
  Board b = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  b.setSquare(63, 0);
  b.setSquare(56, pieceCode(Knight, White));
  b.updateDerivedState();
  const std::vector<Move> q = quiets(b);
  EXPECT_FALSE(contains(q, "e1g1"));
  EXPECT_FALSE(contains(q, "e1c1"));
}

TEST(GenerationOrder, QuietChecks) {
  struct Case {
    const char* fen;
    const char* expected;
  } cases[] = {
      {"7k/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8"},
      {"8/8/8/3k4/8/8/2P5/1N2K3 w - - 0 1", "b1c3 c2c4"},
      // Only the knight's own checks: uncovering the rook is not looked for.
      {"4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", "e4d6 e4f6"},
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    Move_Generator g(b, nullptr, 1, NullMove);
    Move list[MaxMoves];
    const int n = g.generateChecks(list);
    EXPECT_EQ(coords(std::vector<Move>(list, list + n)), c.expected) << c.fen;
  }
}

TEST(Evasions, OrderAndContent) {
  struct Case {
    const char* fen;
    const char* expected;
  } cases[] = {
      // Double check: king moves only.
      {"4r1k1/8/8/8/1b6/8/8/4K2R w - - 0 1", "e1f2 e1d1 e1f1"},
      // Contact check by a slider: captures of the checker, then king moves; no interposition.
      {"4k3/8/8/8/8/8/R3r3/4K3 w - - 0 1", "a2e2 e1e2 e1d1 e1f1"},
      // The king may not step away along the checking file.
      {"4r1k1/8/8/8/8/8/4K3/8 w - - 0 1", "e2d3 e2f3 e2d2 e2f2 e2d1 e2f1"},
      // A pinned rook does not take the checker.
      {"7k/8/8/8/8/3n4/8/r2RK3 w - - 0 1", "e1d2 e1e2 e1f1"},
      // Promotions in check come Queen, Rook, Knight, Bishop at any ply.
      {"r6K/1P6/8/8/8/8/8/k7 w - - 0 1", "b7a8q b7a8r b7a8n b7a8b b7b8q b7b8r b7b8n b7b8b h8g7 h8h7"},
      // Interpositions: single pushes, double pushes, pieces, then king moves.
      {"3R4/8/7k/b7/8/8/1PP5/3NK3 w - - 0 1", "c2c3 b2b4 d8d2 d1c3 e1e2 e1f2 e1f1"},
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    ASSERT_EQ(b.checkStatus(), InCheck) << c.fen;
    EXPECT_EQ(coords(evasions(b)), c.expected) << c.fen;
  }
}

TEST(Evasions, EnPassant) {
  struct Case {
    const char* fen;
    const char* move;
    bool present;
  } cases[] = {
      {"8/8/8/2k5/3Pp3/8/8/4K2R b K d3 0 1", "e4d3", true},   // takes the checking pawn
      {"8/8/8/4k3/2pP4/8/8/B3K3 b - d3 0 1", "c4d3", false},  // would open the a1 bishop
      {"8/2q5/8/KpP5/8/8/8/7k w - b6 0 1", "c5b6", true},     // lands between queen and king
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    ASSERT_EQ(b.checkStatus(), InCheck) << c.fen;
    EXPECT_EQ(contains(evasions(b), c.move), c.present) << c.fen;
  }
}

TEST(Bounds, CapacityIsRespected) {
  // The position with the most legal moves known.
  Board b = boardFromFen("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
  Move list[MaxMoves + 4];
  EXPECT_EQ(generateLegalMoves(b, list), 218);

  const Move sentinel(uint64(0xABCDEF));
  for (Move& m : list) m = sentinel;
  Move_Generator g(b, nullptr, 0, NullMove);
  EXPECT_EQ(g.generateNonCaptures(list, 5), 5);
  EXPECT_EQ(list[5], sentinel);
  EXPECT_EQ(g.generateCaptures(list, 3), 3);
  EXPECT_EQ(list[5], sentinel);
  list[0] = sentinel;
  EXPECT_EQ(g.generateChecks(list, 0), 0);
  EXPECT_EQ(list[0], sentinel);
  EXPECT_EQ(generateLegalMoves(b, list, 7), 7);
  EXPECT_EQ(list[7], sentinel);
}
