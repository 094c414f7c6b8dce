/*
 * Checks what a Board holds at rest: the initial position, material counts, hash codes, and the
 * behaviour when a king is missing. Positions come from FENs or from raw setters, after which
 * updateDerivedState has to run before king squares, material or hash codes are read. The later
 * tests copy, assign and move boards with short and long key histories, then change one board and
 * look at the other.
 */
#include <gtest/gtest.h>

#include <utility>

#include "helpers.h"

TEST(BoardRecord, InitialPosition) {
  Board b;
  EXPECT_EQ(b.sideToMove(), White);
  EXPECT_EQ(b.oppositeSide(), Black);
  EXPECT_EQ(b.keyCount(), 1);
  EXPECT_EQ(b.keyBack(0), b.hashCode());
  EXPECT_EQ(b.hashCode(), b.computeHash());
  EXPECT_EQ(b.hashCode() & 1, 0u);
  // Squares are numbered from a8 = 0 to h1 = 63, rank by rank, so e8 is 4 and e1 is 60.
  EXPECT_EQ(b.kingSquare(Black), 4);
  EXPECT_EQ(b.kingSquare(White), 60);
  EXPECT_EQ(b.enPassantSquare(), InvalidSquare);
  EXPECT_EQ(b.checkState, CheckUnknown);
  EXPECT_EQ(b.halfMoveCounter, 0);
  for (Color s : {Black, White}) {
    const Material& m = b.getMaterial(s);
    // Each kind of man is counted in its own four-bit field: the 8 pawns in the lowest, the king
    // in bit 20.
    EXPECT_EQ(m.infobits(), 8u + 2 * 16 + 2 * 256 + 2 * 4096 + 65536 + 1048576);
    EXPECT_EQ(m.value(), 4496);
    EXPECT_EQ(m.level(), 31);
    EXPECT_EQ(m.men(), 16);
    EXPECT_EQ(m.pieceCount(), 7);
    EXPECT_EQ(m.pawnCount(), 8);
    EXPECT_EQ(m.knightCount(), 2);
    EXPECT_EQ(m.bishopCount(), 2);
    EXPECT_EQ(m.rookCount(), 2);
    EXPECT_EQ(m.queenCount(), 1);
    EXPECT_EQ(m.clampedLevel(), 31);
    EXPECT_FALSE(m.noPieces());
    EXPECT_FALSE(m.kingOnly());
    EXPECT_FALSE(m.noPawns());
    EXPECT_EQ(b.castleStatus(s), CastleBoth);
  }
  EXPECT_EQ(b.contentsAt(sq("e1")), pieceCode(King, White));
  EXPECT_EQ(b.contentsAt(sq("d8")), pieceCode(Queen, Black));
  EXPECT_EQ(b.allMen.popCount(), 32);
  EXPECT_EQ(derivedStateDifferences(b), "");
}

TEST(BoardRecord, MaterialPredicates) {
  // The levels fit 9 for a queen, 5 for a rook and 3 for a knight or bishop, with pawns and kings
  // at 0: two rooks, a queen and a bishop give 10 + 9 + 3 = 22. Four queens give 36, clamped to
  // 31, the level of a full starting set. Pawns alone satisfy noPieces but not kingOnly.
  struct Case { const char* fen; Color side; int pieces; bool noPieces; bool kingOnly; int clamped; } cases[] = {
      {"4k3/pppp4/8/8/8/8/8/4K3 w - - 0 1", Black, 0, true, false, 0},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", White, 0, true, true, 0},
      {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", White, 1, false, false, 3},
      {"4k3/8/8/8/8/8/8/QQQQK3 w - - 0 1", White, 4, false, false, 31},  // level 36 is clamped
      {"4k3/8/8/8/8/8/8/RRQBK3 w - - 0 1", White, 4, false, false, 22},
  };
  for (auto& c : cases) {
    const Board b = boardFromFen(c.fen);
    const Material& m = b.getMaterial(c.side);
    EXPECT_EQ(m.pieceCount(), c.pieces) << c.fen;
    EXPECT_EQ(m.noPieces(), c.noPieces) << c.fen;
    EXPECT_EQ(m.kingOnly(), c.kingOnly) << c.fen;
    EXPECT_EQ(m.clampedLevel(), c.clamped) << c.fen;
  }
}

TEST(BoardRecord, DerivedStateWithoutKing) {
  Board b;
  b.setSquare(sq("e1"), 0);
  b.updateDerivedState();
  EXPECT_EQ(b.kingSquare(White), InvalidSquare);
  EXPECT_EQ(b.kingSquare(Black), 4);
  // The king counts 2000 in the value, so 2496 remains for the other men.
  EXPECT_EQ(b.getMaterial(White).value(), 4496 - 2000);
  EXPECT_EQ(b.getMaterial(White).infobits() & (1u << 20), 0u);
  // Missing kings never reach the tables.
  EXPECT_EQ(b.checkStatus(), NoCheck);
  EXPECT_FALSE(b.anyAttacks(InvalidSquare, Black));
  EXPECT_TRUE(b.attackers(InvalidSquare, Black).isClear());
  EXPECT_FALSE(b.exposesKing(White, pieceCode(Pawn, White), sq("e2"), sq("e4")));
  // White moves without a king, then Black (with a king) moves: neither test reaches for square 127.
  const Move knight(sq("g1"), sq("f3"), Knight, NoPieceType, 0, NormalMove);
  b.doMove(knight);
  EXPECT_TRUE(b.wasLegal(knight));
  EXPECT_EQ(b.checkStatusAfterMove(knight), NoCheck);
  const Move pawn(sq("e7"), sq("e5"), Pawn, NoPieceType, 0, NormalMove);
  b.doMove(pawn);
  EXPECT_EQ(b.checkStatusAfterMove(pawn), NoCheck);  // the side to move has no king
  EXPECT_EQ(derivedStateDifferences(b), "");
}

TEST(BoardRecord, RawSettersAndHashRule) {
  Board b;
  b.setSideToMove(Black);
  b.setCastleStatus(CastleNone, White);
  b.updateDerivedState();
  EXPECT_EQ(b.hashCode() & 1, 1u);
  EXPECT_EQ(b.hashCode(), b.computeHash());
  // Builds the code by hand. A key goes in even without an en-passant square: entry 0 stands for
  // none, which is free because a8 can't hold a pawn that has just made a double step. Black to
  // move then sets bit 0.
  uint64 expected = 0;
  for (int s = 0; s < 64; ++s)
    if (b.contents[s]) expected ^= pieceSquareKeys[s][b.contents[s]];
  expected ^= enPassantKeys[0] ^ castleKeys[White][CastleNone] ^ castleKeys[Black][CastleBoth];
  EXPECT_EQ(b.hashCode(), expected | 1);
  uint64 whitePawns = 0;
  // Squares 48 to 55 are a2 to h2. The pawn key holds nothing else, not even the side bit.
  for (int s = 48; s < 56; ++s) whitePawns ^= pieceSquareKeys[s][pieceCode(Pawn, White)];
  EXPECT_EQ(b.pawnKeyWhite, whitePawns);
  EXPECT_EQ(b.pawnKey(White), whitePawns);
  // Castled and no-rights statuses hash alike.
  Board c = b;
  c.setCastleStatus(CastledQueenSide, White);
  c.updateDerivedState();
  EXPECT_EQ(c.hashCode(), b.hashCode());
}

// Copies own their key history: no sharing, no double release, whatever the history's length.
TEST(BoardRecord, CopiesOwnTheirKeyHistory) {
  Board a;
  const char* shuffle[4][2] = {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
  // 36 plies are nine full rounds, so the knights are home, White is to move and the pawn moves
  // below are legal.
  for (int i = 0; i < 36; ++i) a.doMove(findMove(a, shuffle[i % 4][0], shuffle[i % 4][1]));
  ASSERT_EQ(a.keyCount(), 37);

  Board copy = a;
  EXPECT_EQ(boardDifferences(copy, a), "");
  copy.doMove(findMove(copy, "e2", "e4"));
  EXPECT_EQ(copy.keyCount(), 38);
  EXPECT_EQ(a.keyCount(), 37);
  EXPECT_EQ(a.keyBack(0), a.hashCode());

  Board assigned;
  assigned = a;
  EXPECT_EQ(boardDifferences(assigned, a), "");
  // An assignment that released its own storage before reading the source would lose the history
  // here.
  assigned = assigned;  // self-assignment leaves it intact
  EXPECT_EQ(boardDifferences(assigned, a), "");
  assigned.reset();
  EXPECT_EQ(assigned.keyCount(), 1);
  EXPECT_EQ(a.keyCount(), 37);

  // Assigning a long history into a board with a short one, and back.
  Board longer = a;
  // The knights start from home here, so the shuffle can begin again at index 0. The 37 keys grow
  // to 3037.
  for (int i = 0; i < 3000; ++i) longer.doMove(findMove(longer, shuffle[i % 4][0], shuffle[i % 4][1]));
  Board target;
  target = longer;
  EXPECT_EQ(target.keyCount(), 3037);
  EXPECT_EQ(boardDifferences(target, longer), "");
  // Going back to a shorter history must also shorten the count, whatever storage the longer one
  // needed.
  target = a;
  EXPECT_EQ(boardDifferences(target, a), "");

  Board moved = std::move(longer);
  EXPECT_EQ(moved.keyCount(), 3037);
  Board moveAssigned;
  moveAssigned = std::move(moved);
  EXPECT_EQ(moveAssigned.keyCount(), 3037);
  // A moved-from board can be given a new position and used again.
  moved = a;
  EXPECT_EQ(moved.keyCount(), 37);
  moved.doMove(findMove(moved, "e2", "e4"));
  EXPECT_EQ(moved.keyCount(), 38);

  std::vector<Board> many(8, a);  // copies destroyed together must not release shared storage
  for (auto& b : many) b.doMove(findMove(b, "d2", "d4"));
  for (auto& b : many) EXPECT_EQ(b.keyCount(), 38);
}

TEST(BoardRecord, KeyHistoryAfterMovedFromState) {
  KeyHistory h;
  KeyHistory stolen = std::move(h);
  h.push(7);  // grows from nothing
  EXPECT_EQ(h.size(), 1);
  EXPECT_EQ(h.back(0), 7u);
  h.pop();
  h.pop();  // popping an empty history is harmless
  EXPECT_EQ(h.size(), 0);
  KeyHistory copy = h;
  EXPECT_EQ(copy.size(), 0);
}
