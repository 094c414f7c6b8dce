#include <gtest/gtest.h>

#include <random>

#include "helpers.h"

namespace {

Bitboard squares(std::initializer_list<const char*> names) {
  Bitboard b;
  for (const char* n : names) b.setBit(sq(n));
  return b;
}

// Plays a move given by its squares, whatever its legality, and returns it.
Move playRaw(Board& b, const char* from, const char* to, int kind = NormalMove) {
  const Piece c = b.contents[sq(from)];
  const Move m(sq(from), sq(to), typeOf(c), NoPieceType, typeOf(b.contents[sq(to)]), kind);
  b.doMove(m);
  return m;
}

}  // namespace

TEST(Attacks, AnyAttacksAndAttackers) {
  Board b = boardFromFen("4k3/8/8/3q4/8/2N5/1P6/R3K3 w - - 0 1");
  EXPECT_FALSE(b.anyAttacks(InvalidSquare, White));
  EXPECT_FALSE(b.anyAttacks(InvalidSquare, Black));
  EXPECT_TRUE(b.anyAttacks(sq("d7"), Black));  // next to the black king
  EXPECT_TRUE(b.anyAttacks(sq("a3"), White));  // pawn
  EXPECT_TRUE(b.anyAttacks(sq("a8"), White));  // rook along the file
  EXPECT_FALSE(b.anyAttacks(sq("b8"), White));
  EXPECT_TRUE(b.anyAttacks(sq("g2"), Black));  // queen along the diagonal
  EXPECT_FALSE(b.anyAttacks(sq("a1"), Black));
  EXPECT_EQ(b.attackers(sq("d5"), White), squares({"c3"}));
  EXPECT_EQ(b.attackers(sq("d1"), White), squares({"a1", "e1", "c3"}));
  EXPECT_EQ(b.attackers(sq("a3"), White), squares({"b2", "a1"}));
  // A rook behind another man on the same line is no direct attacker.
  Board x = boardFromFen("4k3/8/8/8/8/8/R7/R3K3 w - - 0 1");
  EXPECT_EQ(x.attackers(sq("a5"), White), squares({"a2"}));
}

TEST(Attacks, CheckStatusCachesAndMissingKing) {
  Board b = boardFromFen("4k3/8/8/8/8/8/8/4K2r w - - 0 1");
  EXPECT_EQ(b.checkStatus(), InCheck);
  EXPECT_EQ(b.checkState, InCheck);
  b.checkState = NoCheck;  // the cached answer is returned as it stands
  EXPECT_EQ(b.checkStatus(), NoCheck);

  Board kings;
  EXPECT_FALSE(parseFen(kings, "8/8/8/8/8/8/3k4/4K3 b - - 0 1"));  // kings touch: White is in check too

  Board noKing;
  noKing.setSquare(sq("e1"), 0);
  noKing.updateDerivedState();
  EXPECT_EQ(noKing.checkStatus(), NoCheck);
  EXPECT_EQ(noKing.checkState, NoCheck);
  EXPECT_EQ(noKing.checkStatusAfterMove(NullMove), NoCheck);
}

TEST(Attacks, CheckStatusAfterMoveCases) {
  struct Case { const char* fen; const char* from; const char* to; int kind; int expected; } cases[] = {
      // Rook leaves the e-file; the queen behind it is stopped by the pawn on e6.
      {"4k3/8/4p3/8/4R3/8/8/4QK2 w - - 0 1", "e4", "a4", NormalMove, NoCheck},
      // Knight uncovers the rook on e1.
      {"4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", "e4", "c5", NormalMove, InCheck},
      // Castling puts the rook on f1 opposite the king on f8.
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", KingSideCastle, InCheck},
      {"r3k3/8/8/8/8/8/8/3K4 b q - 0 1", "e8", "c8", QueenSideCastle, InCheck},
      // Direct checks of every kind of man.
      {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", "d2", "d4", NormalMove, NoCheck},
      {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", "d5", "d6", NormalMove, NoCheck},
      {"4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", "d6", "d7", NormalMove, InCheck},
      {"4k3/8/8/8/8/8/8/1B2K3 w - - 0 1", "b1", "a4", NormalMove, InCheck},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1", "a8", NormalMove, InCheck},
      {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a1", "a4", NormalMove, InCheck},
      {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a1", "b1", NormalMove, NoCheck},
      // Discovered checks along rank and diagonal.
      {"R2Bk3/8/8/8/8/8/8/4K3 w - - 0 1", "d8", "a5", NormalMove, InCheck},
      {"4k3/8/2R5/1B6/8/8/8/4K3 w - - 0 1", "c6", "c1", NormalMove, InCheck},
      {"4k3/8/2R5/8/8/8/8/4K3 w - - 0 1", "c6", "c1", NormalMove, NoCheck},
      {"4k3/8/2R5/1B6/8/8/8/4K3 w - - 0 1", "c6", "c8", NormalMove, InCheck},
      {"4k3/3R4/8/1B6/8/8/8/4K3 w - - 0 1", "d7", "d1", NormalMove, InCheck},
      // King move uncovering a rook; king moves next to nothing.
      {"4k3/8/8/8/4K3/8/8/4R3 w - - 0 1", "e4", "d4", NormalMove, InCheck},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1", "d1", NormalMove, NoCheck},
  };
  for (auto& c : cases) {
    Board b = boardFromFen(c.fen);
    const Move m = playRaw(b, c.from, c.to, c.kind);
    Board fresh = b;
    EXPECT_EQ(b.checkStatusAfterMove(m), c.expected) << c.fen << " " << c.from << c.to;
    EXPECT_EQ(fresh.checkStatus(), c.expected) << c.fen << " " << c.from << c.to;
  }
  // En passant uncovering a rank check goes through the full test.
  Board ep = boardFromFen("8/8/8/K2pP2r/8/8/8/4k3 w - d6 0 1");
  EXPECT_EQ(ep.enPassantSquare(), sq("d5"));
  ep.doMove(Move(sq("e5"), sq("d6"), Pawn, NoPieceType, Pawn, EnPassantMove));
  EXPECT_FALSE(ep.wasLegal(Move(sq("e5"), sq("d6"), Pawn, NoPieceType, Pawn, EnPassantMove)));
}

TEST(Attacks, WasLegal) {
  struct Case { const char* fen; const char* from; const char* to; bool legal; } cases[] = {
      {"4k3/8/8/8/8/8/4N3/r3K3 w - - 0 1", "e2", "c3", true},       // knight not on the rook's line
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2", "c3", false},     // pinned knight
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2", "e5", true},      // pinned rook along the pin
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2", "d2", false},
      {"4k3/8/8/8/8/8/8/b3K3 w - - 0 1", "e1", "d2", true},
      {"8/8/8/8/8/3k4/8/4K3 w - - 0 1", "e1", "e2", false},       // next to the enemy king (test only)
      {"4k3/8/8/8/8/5q2/4B3/3K4 w - - 0 1", "e2", "d3", false},     // diagonal pin
      {"4k3/8/8/8/8/5q2/4B3/3K4 w - - 0 1", "e2", "f3", true},      // takes the pinner
      {"4k3/8/8/K2P3r/8/8/8/8 w - - 0 1", "d5", "d6", false},       // rank pin
      {"4k3/8/8/r2PK3/8/8/8/8 w - - 0 1", "d5", "d6", false},
      {"3k4/8/8/3r4/8/8/3P4/3K4 w - - 0 1", "d2", "d3", true},
      {"4k3/8/8/8/8/8/2B5/1K1q4 w - - 0 1", "c2", "d1", true},
  };
  for (auto& c : cases) {
    Board b = boardFromFen(c.fen);
    const Move m = playRaw(b, c.from, c.to);
    EXPECT_EQ(b.wasLegal(m), c.legal) << c.fen << " " << c.from << c.to;
  }
  Board start;
  EXPECT_TRUE(start.wasLegal(NullMove));
}

TEST(Attacks, ExposesKing) {
  struct Case { const char* fen; Color side; const char* from; const char* to; bool exposes; } cases[] = {
      // Pinned rook: along the pin line (capturing the pinner too) is safe, off it is not.
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", White, "e2", "e5", false},
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", White, "e2", "e7", false},
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", White, "e2", "a2", true},
      {"4k3/4r3/8/8/4P3/8/4R3/4K3 w - - 0 1", White, "e2", "a2", false},  // another man shields
      {"4k3/4n3/8/8/8/8/4R3/4K3 w - - 0 1", White, "e2", "a2", false},    // no slider behind
      {"4k3/8/8/8/8/5q2/4B3/3K4 w - - 0 1", White, "e2", "d3", true},
      {"4k3/8/8/8/8/5q2/4B3/3K4 w - - 0 1", White, "e2", "f3", false},
      {"4k3/8/8/K2P3r/8/8/8/8 w - - 0 1", White, "d5", "d6", true},
      {"4k3/8/8/K2P3r/8/8/8/8 w - - 0 1", White, "d5", "c5", false},
      {"4k3/8/8/r2PK3/8/8/8/8 w - - 0 1", White, "d5", "d6", true},
      // Discovered check: a man of the other side moving off the line to the enemy king.
      {"4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", Black, "e4", "c5", true},
      {"4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", Black, "e4", "d6", true},
      {"4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", White, "e4", "d6", false},
      // The king itself never exposes its own king; an empty code exposes nothing.
      {"4k3/4r3/8/8/8/8/8/4K3 w - - 0 1", White, "e1", "d1", false},
  };
  for (auto& c : cases) {
    const Board b = boardFromFen(c.fen);
    EXPECT_EQ(b.exposesKing(c.side, b.contents[sq(c.from)], sq(c.from), sq(c.to)), c.exposes)
        << c.fen << " " << c.from << c.to;
  }
  const Board b = boardFromFen("4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1");
  EXPECT_FALSE(b.exposesKing(White, 0, sq("e2"), sq("a2")));
}

// A pinned man's moves off the line are exactly the moves that leave the king attacked.
TEST(Attacks, ExposesKingMatchesMakeAndTest) {
  std::mt19937 rng(777);
  for (const char* fen : sampleFens) {
    for (int game = 0; game < 10; ++game) {
      Board b = boardFromFen(fen);
      for (int ply = 0; ply < 60; ++ply) {
        std::vector<Move> legal = naiveLegalMoves(b);
        if (legal.empty()) break;
        if (b.checkStatus() == NoCheck) {
          for (Move m : naivePseudoMoves(b)) {
            if (m.piece() == King || m.kind() == EnPassantMove || m.isCastle()) continue;
            BoardState st;
            b.saveState(st);
            const Color s = b.side;
            const bool exposes = b.exposesKing(s, b.contents[m.from()], m.from(), m.to());
            b.doMove(m);
            const bool attacked = b.anyAttacks(b.kingSquares[s], s ^ 1);
            b.undoMove(m, st);
            ASSERT_EQ(exposes, attacked) << fen << " ply " << ply << " " << m.from() << "-" << m.to();
          }
        }
        b.doMove(legal[rng() % legal.size()]);
      }
    }
  }
}

TEST(Attacks, ClearPath) {
  Board open = boardFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_TRUE(open.clearPath(sq("e1"), sq("e8")));
  EXPECT_FALSE(open.clearPath(sq("e1"), sq("f3")));
  EXPECT_FALSE(open.clearPath(sq("e1"), sq("e1")));
  EXPECT_TRUE(open.clearPath(sq("a1"), sq("h8")));
  EXPECT_TRUE(open.clearPath(sq("e1"), sq("e2")));
  EXPECT_FALSE(open.clearPath(InvalidSquare, sq("e2")));
  for (const char* blocker : {"e2", "e4", "e7"}) {
    Board b = open;
    b.setSquare(sq(blocker), pieceCode(Pawn, White));
    b.updateDerivedState();
    EXPECT_FALSE(b.clearPath(sq("e1"), sq("e8"))) << blocker;
  }
}
