// Exchange values.
#include <gtest/gtest.h>

#include "board/notation.h"
#include "board/see.h"
#include "movegen_helpers.h"

TEST(See, ExchangeValues) {
  struct Case {
    const char* fen;
    const char* move;  // coordinate text of a legal move
    int value;
  } cases[] = {
      {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 192},            // pawn takes an undefended knight
      {"4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", -128},         // knight takes a pawn guarded by a pawn
      {"4k3/8/2p5/3p4/8/4N3/8/3RK3 w - - 0 1", "e3d5", -128},        // ... whatever else bears on it
      {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 128},          // knight guarded by a pawn
      {"4k3/8/2p5/3n4/1N2P3/8/8/4K3 w - - 0 1", "e4d5", 192},        // ... with a second attacker
      {"3rk3/8/8/3r4/8/8/8/3QK3 w - - 0 1", "d1d5", -256},           // queen takes a guarded rook
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q", 832},            // capture promoting to a queen
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8n", 448},
      {"4k3/8/8/8/8/2p5/3p4/4K3 w - - 0 1", "e1d2", 64 - 2000},      // the king takes a guarded man
      {"4k3/8/8/8/8/1n6/3p4/4K3 w - - 0 1", "e1d2", 64 - 2000},
      {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 64},           // the rook behind joins in
      {"3rk3/8/8/3p4/8/8/3R4/4K3 w - - 0 1", "d2d5", -256},
      {"4k3/8/1n6/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},            // en passant: valued on d5
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 64},
      {"4k3/8/3q4/8/1B6/8/8/Q3K3 w - - 0 1", "b4d6", 576},           // undefended queen
      {"3qk3/8/3p4/8/8/8/8/3QK3 w - - 0 1", "d1d6", -512},           // a pawn guarded by a queen
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    const Square from = squareFromText(c.move), to = squareFromText(c.move + 2);
    const PieceType promotion = c.move[4] ? pieceTypeFromChar(char(c.move[4] - 'a' + 'A')) : NoPieceType;
    const Move m = createMove(b, from, to, promotion);
    ASSERT_FALSE(m.isNull()) << c.fen << " " << c.move;
    const uint64 hash = b.hash;
    EXPECT_EQ(see(b, m), c.value) << c.fen << " " << c.move;
    EXPECT_EQ(b.hash, hash);
  }
}

TEST(See, XrayAttackers) {
  struct Case {
    const char* fen;
    const char* from;
    const char* target;
    Color side;
    const char* added;  // square added, or ""
  } cases[] = {
      {"4k3/8/8/8/8/8/3R4/3QK3 w - - 0 1", "d2", "d5", White, "d1"},   // queen behind on the file
      {"4k3/8/8/8/8/8/3R4/3BK3 w - - 0 1", "d2", "d5", White, ""},     // a bishop cannot use a file
      {"4k3/8/8/8/8/8/3R4/3qK3 w - - 0 1", "d2", "d5", White, ""},     // the other side's queen
      {"4k3/8/8/8/8/2B5/8/Q3K3 w - - 0 1", "c3", "e5", White, "a1"},   // diagonal
      {"4k3/8/8/8/8/2B5/8/R3K3 w - - 0 1", "c3", "e5", White, ""},
      {"4k3/8/8/8/8/2B5/8/Q3K3 w - - 0 1", "c3", "e4", White, ""},     // no shared line
      {"4k3/8/8/8/8/8/8/3RK2Q w - - 0 1", "e1", "a1", White, "h1"},     // beyond a man on the rank
  };
  for (const Case& c : cases) {
    Board b = boardFromFen(c.fen);
    Bitboard set;
    addXrayAttackers(b, set, squareFromText(c.from), squareFromText(c.target), c.side);
    Bitboard expected;
    if (*c.added) expected.setBit(squareFromText(c.added));
    EXPECT_EQ(set, expected) << c.fen << " " << c.from;
  }
}
