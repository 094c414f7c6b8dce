/*
 * Pins down the encodings and lookup tables that boards and moves rest on: packed moves, piece
 * codes, attack and ray tables, rotated masks, blocker patterns and hash keys. Expected sets are
 * written as square names and turned into bitboards by squares(). For the line lookups, boardWith
 * sets up an occupancy and walk() finds the nearest man step by step, giving an independent answer
 * for single positions and for random ones.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "helpers.h"

namespace {

Bitboard squares(std::initializer_list<const char*> names) {
  Bitboard b;
  for (const char* n : names) b.setBit(sq(n));
  return b;
}

// Board with exactly the given men (kings are not needed for line lookups).
Board boardWith(std::initializer_list<std::pair<const char*, Piece>> men) {
  // A new Board holds the initial position, so the squares are emptied first. updateDerivedState
  // must come last, because walk() reads allMen and not contents.
  Board b;
  for (int i = 0; i < 64; ++i) b.contents[i] = 0;
  for (auto& [name, code] : men) b.contents[sq(name)] = code;
  b.updateDerivedState();
  return b;
}

// Nearest occupied square from sq stepping (df, dr); -1 when none.
int walk(const Board& b, int from, int df, int dr) {
  // Row 0 is rank 8, so a negative dr goes north. File and row are bounded separately, so a walk
  // stops at the edge and can't wrap from the h-file to the next rank's a-file. The starting
  // square itself isn't tested.
  int f = (from & 7) + df, r = (from >> 3) + dr;
  while (f >= 0 && f < 8 && r >= 0 && r < 8) {
    if (b.allMen.isSet(8 * r + f)) return 8 * r + f;
    f += df;
    r += dr;
  }
  return -1;
}

Bitboard walkBits(const Board& b, int from, int df, int dr) {
  // A walk that meets no man gives an empty set, so the two directions of a line can simply be
  // joined with |.
  const int n = walk(b, from, df, dr);
  return n < 0 ? Bitboard() : squareMask[n];
}

}  // namespace

TEST(Codes, MoveValues) {
  EXPECT_EQ(NullMove.value, 0x07077F7Full);
  EXPECT_TRUE(NullMove.isNull());
  EXPECT_TRUE(Move(uint64(0x123456787F)).isNull());  // only the start byte decides
  EXPECT_FALSE(Move(uint64(0x7F00)).isNull());

  struct Case { Move m; const char* from; const char* to; int kind; } cases[] = {
      {castleMoves[White][0], "e1", "g1", KingSideCastle},
      {castleMoves[White][1], "e1", "c1", QueenSideCastle},
      {castleMoves[Black][0], "e8", "g8", KingSideCastle},
      {castleMoves[Black][1], "e8", "c8", QueenSideCastle},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.m, Move(sq(c.from), sq(c.to), King, NoPieceType, 0, c.kind)) << c.from << c.to;
    EXPECT_EQ(c.m.captured(), 0);
    EXPECT_EQ(c.m.promotion(), NoPieceType);
    EXPECT_EQ(c.m.flags(), 0);
  }
  // Read from the lowest byte up: 3C is from (60, e1), 3E is to (62, g1), 06 the king, 07 no
  // promotion, 00 nothing captured, 01 the kind. Absent pieces are thus written in two ways, 7 for
  // a promotion and 0 for a capture.
  EXPECT_EQ(castleMoves[White][0].value, 0x10007063E3Cull);
  EXPECT_EQ(castleMoves[White][1].value, 0x20007063A3Cull);
  EXPECT_EQ(castleMoves[Black][0].value, 0x10007060604ull);
  EXPECT_EQ(castleMoves[Black][1].value, 0x20007060204ull);

  Move m(sq("e7"), sq("d8"), Pawn, Queen, Rook, PromotionMove);
  m.setFlag(UsedFlag | ForcedFlag);
  EXPECT_EQ(m.from(), sq("e7"));
  EXPECT_EQ(m.to(), sq("d8"));
  EXPECT_EQ(m.piece(), Pawn);
  EXPECT_EQ(m.promotion(), Queen);
  EXPECT_EQ(m.captured(), Rook);
  EXPECT_EQ(m.kind(), PromotionMove);
  EXPECT_EQ(m.flags(), UsedFlag | ForcedFlag);
  EXPECT_EQ(m.value >> 56, 0u);
  m.clearFlag(UsedFlag);
  EXPECT_EQ(m.flags(), ForcedFlag);
  // The two moves differ in captured piece, kind and flags, so sameMove can't compare whole
  // values.
  EXPECT_TRUE(m.sameMove(Move(sq("e7"), sq("d8"), Pawn, Queen, 0, NormalMove)));
}

TEST(Codes, PieceCodesAndSquares) {
  // The low three bits hold the type and 8 is added for White: knight 2 + 8 = 10, while 6 is the
  // black king.
  EXPECT_EQ(pieceCodes[Knight][White], 10);
  EXPECT_EQ(typeOf(10), Knight);
  EXPECT_EQ(colorOf(10), White);
  EXPECT_EQ(colorOf(6), Black);
  EXPECT_EQ(pieceCodes[NoPieceType][White], 15);
  for (int t = 1; t < 8; ++t)
    for (int s = 0; s < 2; ++s) EXPECT_EQ(pieceCode(t, s), pieceCodes[t][s]);
  EXPECT_EQ(fileOf[sq("a8")], 1);
  EXPECT_EQ(fileOf[sq("h1")], 8);
  EXPECT_EQ(rowOf[sq("a8")], 1);
  // Rows count down from rank 8 as row 1, so e4 lies in row 5 and 9 - 5 gives its rank.
  EXPECT_EQ(9 - rowOf[sq("e4")], 4);
  EXPECT_EQ(squareDistance(sq("a1"), sq("h8")), 7);
  // The distance is the larger of the file and rank gaps, here 1 and 2.
  EXPECT_EQ(squareDistance(sq("e4"), sq("f6")), 2);
  EXPECT_EQ(intMin(3, 5), 3);
  EXPECT_EQ(intMax(3, 5), 5);
  EXPECT_EQ(intAbs(-4), 4);
}

TEST(Bitboards, ScanOrderAndDeBruijnTable) {
  for (int j = 0; j < 64; ++j) {
    Bitboard b = squareMask[j];
    EXPECT_EQ(b.firstSquareByTable(), j);
    EXPECT_EQ(b.firstSquare(), j);
  }
  EXPECT_EQ(squares({"h1"}).firstSquare(), 63);
  EXPECT_EQ(squares({"a8", "h1"}).firstSquare(), 0);
  Bitboard b = squares({"b8", "a7", "h1"});
  std::vector<int> order;
  while (b.notEmpty()) order.push_back(b.popFirst());
  EXPECT_EQ(order, (std::vector<int>{1, 8, 63}));

  Bitboard s;
  s.setBit(5);
  EXPECT_TRUE(s.isSet(5));
  s.clearBit(5);
  EXPECT_TRUE(s.isClear());
  EXPECT_EQ(Bitboard(0xFF00).byteAt(1), 0xFF);
  EXPECT_TRUE(intersects(squares({"a1", "b2"}), squares({"b2"})));
  EXPECT_FALSE(intersects(squares({"a1"}), squares({"b2"})));
}

TEST(Tables, PawnKnightKingAndDirections) {
  // The table looks backwards from the target: the White entry for e4 holds the squares from which
  // a white pawn attacks e4, one rank below it. Reading it as the pawn's own targets would swap
  // the colours.
  EXPECT_EQ(pawnAttacks[sq("e4")][White], squares({"d3", "f3"}));
  EXPECT_EQ(pawnAttacks[sq("e4")][Black], squares({"d5", "f5"}));
  EXPECT_EQ(pawnAttacks[sq("h5")][Black], squares({"g6"}));
  EXPECT_TRUE(pawnAttacks[sq("a8")][Black].isClear());
  EXPECT_TRUE(pawnAttacks[sq("a1")][White].isClear());
  EXPECT_EQ(pawnAttacks[sq("a8")][White], squares({"b7"}));  // no rank bound on the table
  EXPECT_EQ(knightAttacks[sq("a1")], squares({"b3", "c2"}));
  EXPECT_EQ(kingAttacks[sq("h8")], squares({"g8", "g7", "h7"}));
  EXPECT_EQ(knightAttacks[sq("e4")].popCount(), 8);

  // The value is the square-number step from a towards b, or 0 when they share no line or are the
  // same square. From e4 (36) to b1 (57) the gap is 21, three steps of 7.
  struct Case { const char* a; const char* b; int d; } cases[] = {
      {"e4", "e8", -8}, {"e4", "b1", 7}, {"e4", "f6", 0}, {"e4", "e4", 0}, {"e4", "h4", 1},
      {"e4", "a4", -1}, {"e4", "h1", 9}, {"e4", "a8", -9}, {"e4", "h7", -7}, {"a1", "h8", -7},
  };
  for (auto& c : cases) EXPECT_EQ(directionTable[sq(c.a)][sq(c.b)], c.d) << c.a << c.b;
}

TEST(Tables, MasksRaysAndColours) {
  EXPECT_EQ(fileMasks[1].popCount(), 8);
  EXPECT_TRUE(fileMasks[1].isSet(sq("a8")) && fileMasks[1].isSet(sq("a1")));
  EXPECT_TRUE(rankMasks[1].isSet(sq("h8")) && rankMasks[8].isSet(sq("a1")));
  EXPECT_EQ(rayNorth[sq("e4")], squares({"e5", "e6", "e7", "e8"}));
  EXPECT_EQ(raySouth[sq("e4")], squares({"e3", "e2", "e1"}));
  EXPECT_EQ(rayEast[sq("e4")], squares({"f4", "g4", "h4"}));
  EXPECT_EQ(rayWest[sq("c4")], squares({"b4", "a4"}));
  EXPECT_EQ(diagonalMasksA1H8[sq("e4")], squares({"b1", "c2", "d3", "e4", "f5", "g6", "h7"}));
  EXPECT_EQ(diagonalMasksA8H1[sq("e4")], squares({"a8", "b7", "c6", "d5", "e4", "f3", "g2", "h1"}));
  EXPECT_EQ(darkSquares.popCount(), 32);
  EXPECT_TRUE(darkSquares.isSet(sq("a1")) && darkSquares.isSet(sq("h8")) && darkSquares.isSet(sq("b8")));
  EXPECT_TRUE(lightSquares.isSet(sq("h1")) && lightSquares.isSet(sq("a8")));
  EXPECT_EQ((darkSquares | lightSquares).bits, ~uint64(0));
  // d-file: 5th-rank set for a black double step, 4th-rank set for a white one.
  EXPECT_EQ(enPassantNeighbours[2 * 3], squares({"c5", "e5"}));
  // The index is twice the file, counted from 0, plus the colour that made the double step, so 7
  // is the d-file for White. Entries for the a- and h-files have a single neighbour.
  EXPECT_EQ(enPassantNeighbours[2 * 3 + 1], squares({"c4", "e4"}));
  EXPECT_EQ(enPassantNeighbours[0], squares({"b5"}));
  EXPECT_EQ(enPassantNeighbours[15], squares({"g4"}));
}

TEST(Tables, BlockerPatterns) {
  std::set<std::tuple<int, int, int>> distinct;
  for (int p = 0; p < BlockerPatternCount; ++p)
    distinct.insert({blockerPatterns[p].both, blockerPatterns[p].lower, blockerPatterns[p].upper});
  EXPECT_EQ(distinct.size(), size_t(BlockerPatternCount));
  EXPECT_EQ(blockerPatterns[0].both, 0);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(blockerPatternIndex[0][c], 0);
  // The patterns whose both-byte fits in the lowest L bits are the first N(L).
  const int n[9] = {1, 2, 4, 7, 11, 16, 22, 29, 36};
  // The counts fit patterns with no blocker, one lower, one upper, or a pair with at least one
  // square between. For L = 3 that is 1 + 3 (lower on bits 0 to 2) + 2 (upper on bits 1 and 2) + 1
  // (bits 0 and 2) = 7.
  for (int length = 1; length <= 8; ++length)
    for (int p = 0; p < BlockerPatternCount; ++p)
      EXPECT_EQ(blockerPatterns[p].both < (1 << length), p < n[length]) << length << " " << p;
  // Table entries used by the diagonal lookups stay inside the 220 entries, 218 of them in use.
  for (int s = 0; s < 64; ++s) {
    for (const DiagonalLookup* l : {&diagonalLookupA1H8[s], &diagonalLookupA8H1[s]}) {
      const Bitboard* base = l == &diagonalLookupA1H8[s] ? diagonalBlockersA1H8 : diagonalBlockersA8H1;
      const int length = __builtin_popcount(l->mask);
      EXPECT_GE(l->blockers - base, 0);
      // Each diagonal needs its own block of n[length] entries. Lengths 1 to 7 occur twice and 8
      // once, so the blocks take 2 * (2 + 4 + 7 + 11 + 16 + 22 + 29) + 36 = 218, and no block may
      // reach past that.
      EXPECT_LE(l->blockers - base + n[length], 218);
    }
  }
  const DiagonalLookup& e4 = diagonalLookupA1H8[sq("e4")];
  EXPECT_EQ(e4.byteIndex, 0);
  EXPECT_EQ(e4.shift, 1);
  EXPECT_EQ(e4.position, 3);
  EXPECT_EQ(e4.mask, 127);
  // On this diagonal position 0 is the a8 end. The rays of e4 below show that up means towards
  // rank 8 on both diagonals, which is towards lower square numbers.
  const DiagonalLookup& a8 = diagonalLookupA8H1[sq("a8")];
  EXPECT_EQ(a8.byteIndex, 7);
  EXPECT_EQ(a8.shift, 0);
  EXPECT_EQ(a8.position, 0);
  EXPECT_EQ(a8.mask, 255);
  EXPECT_EQ(e4.rayUp, squares({"f5", "g6", "h7"}));
  EXPECT_EQ(e4.rayDown, squares({"d3", "c2", "b1"}));
  EXPECT_EQ(diagonalLookupA8H1[sq("e4")].rayUp, squares({"d5", "c6", "b7", "a8"}));
}

TEST(Tables, RotatedMaskSets) {
  for (int s = 0; s < 64; ++s) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(squareMaskSets[s][i].popCount(), 1);
      // Entries 4 to 7 are the complements of 0 to 3, so one set can set a square's bit and the
      // other clear it.
      EXPECT_EQ(squareMaskSets[s][i + 4], ~squareMaskSets[s][i]);
    }
    EXPECT_EQ(squareMaskSets[s][0], squareMask[s]);
    EXPECT_EQ(sevenMinusFile[s], 7 - (s & 7));
  }
  // Each rotation is a permutation of the 64 bits.
  for (int i = 0; i < 4; ++i) {
    Bitboard all;
    // Sixty-four single bits fill the whole board only if no two squares share one.
    for (int s = 0; s < 64; ++s) all |= squareMaskSets[s][i];
    EXPECT_EQ(all.bits, ~uint64(0)) << i;
  }
}

TEST(LineLookups, SpecificPositions) {
  const Piece R = pieceCode(Rook, White);
  Board row = boardWith({{"a8", R}, {"d8", R}, {"h8", R}});
  EXPECT_EQ(row.lookupRank(sq("d8")), squares({"a8", "h8"}));
  EXPECT_EQ(row.lookupRank(sq("b8")), squares({"a8", "d8"}));
  // Upper is the side towards the h-file and lower the side towards the a-file. The square asked
  // about may be empty, as b8 is here.
  EXPECT_EQ(row.lookupRankUpper(sq("b8")), squares({"d8"}));
  EXPECT_EQ(row.lookupRankLower(sq("b8")), squares({"a8"}));

  Board empty = boardWith({});
  EXPECT_TRUE(empty.lookupRank(sq("e4")).isClear());
  Board alone = boardWith({{"e4", R}});
  EXPECT_TRUE(alone.lookupRank(sq("e4")).isClear());
  EXPECT_TRUE(alone.lookupFile(sq("e4")).isClear());
  EXPECT_TRUE(alone.lookupDiagonal(sq("e4")).isClear());

  // The man on g6 hides the one on h7, so only the nearest in each direction is returned.
  Board diag = boardWith({{"b1", R}, {"g6", R}, {"h7", R}});
  EXPECT_EQ(diag.lookupA1H8(sq("e4")), squares({"b1", "g6"}));
}

TEST(LineLookups, MatchNaiveRayWalkOnRandomOccupancies) {
  std::mt19937_64 rng(20261221);
  for (int round = 0; round < 400; ++round) {
    Board b = boardWith({});
    // Between 1 and 48 squares in 64 are filled on average, from nearly empty lines to crowded
    // ones. The positions needn't be legal, as kings may be missing or repeated; only occupancy
    // matters to the walk.
    const int density = 1 + round % 48;
    for (int s = 0; s < 64; ++s)
      if (int(rng() % 64) < density) b.contents[s] = pieceCode(int(rng() % 6) + 1, int(rng() % 2));
    b.updateDerivedState();
    for (int s = 0; s < 64; ++s) {
      const Bitboard east = walkBits(b, s, 1, 0), west = walkBits(b, s, -1, 0);
      const Bitboard north = walkBits(b, s, 0, -1), south = walkBits(b, s, 0, 1);
      const Bitboard ne = walkBits(b, s, 1, -1), sw = walkBits(b, s, -1, 1);
      const Bitboard nw = walkBits(b, s, -1, -1), se = walkBits(b, s, 1, 1);
      ASSERT_EQ(b.lookupRank(s), east | west) << s;
      ASSERT_EQ(b.lookupRankUpper(s), east) << s;
      ASSERT_EQ(b.lookupRankLower(s), west) << s;
      ASSERT_EQ(b.lookupFile(s), north | south) << s;
      ASSERT_EQ(b.lookupFileNorth(s), north) << s;
      ASSERT_EQ(b.lookupFileSouth(s), south) << s;
      ASSERT_EQ(b.lookupA1H8(s), ne | sw) << s;
      // A diagonal lookup returns both ends together; masking with a ray must leave just the man
      // on that side.
      ASSERT_EQ(b.lookupA1H8(s) & diagonalLookupA1H8[s].rayUp, ne) << s;
      ASSERT_EQ(b.lookupA1H8(s) & diagonalLookupA1H8[s].rayDown, sw) << s;
      ASSERT_EQ(b.lookupA8H1(s), nw | se) << s;
      ASSERT_EQ(b.lookupA8H1(s) & diagonalLookupA8H1[s].rayUp, nw) << s;
      ASSERT_EQ(b.lookupA8H1(s) & diagonalLookupA8H1[s].rayDown, se) << s;
    }
  }
}

TEST(Zobrist, KeySharingAndFrozenValues) {
  for (int s = 0; s < 2; ++s) {
    EXPECT_NE(castleKeys[s][0], castleKeys[s][1]);
    EXPECT_NE(castleKeys[s][0], castleKeys[s][2]);
    EXPECT_NE(castleKeys[s][1], castleKeys[s][2]);
    EXPECT_NE(castleKeys[s][3], castleKeys[s][0]);
    // Three statuses share one key, as the boards need for castled sides and sides without rights
    // to hash alike.
    EXPECT_EQ(castleKeys[s][3], castleKeys[s][4]);
    EXPECT_EQ(castleKeys[s][3], castleKeys[s][5]);
    for (int i = 6; i < 16; ++i) EXPECT_EQ(castleKeys[s][i], 0u);
  }
  EXPECT_NE(castleKeys[White][0], castleKeys[Black][0]);
  std::set<uint64> distinct;
  for (int s = 0; s < 64; ++s) {
    for (int c = 0; c < 16; ++c) {
      // Only types 1 to 6 have keys; codes 0, 7, 8 and 15 stay zero. Twelve codes on 64 squares
      // make the 768 counted below, and the en-passant keys must differ from all of these too.
      const bool used = (c & 7) >= 1 && (c & 7) <= 6;
      EXPECT_EQ(pieceSquareKeys[s][c] != 0, used);
      if (used) distinct.insert(pieceSquareKeys[s][c]);
      EXPECT_EQ(pieceSquareKeys[s][c] & 1, 0u);  // bit 0 is the side's
    }
    distinct.insert(enPassantKeys[s]);
  }
  EXPECT_EQ(distinct.size(), size_t(768 + 64));
  // Frozen: stored learning data depends on these exact values.
  Board start;
  EXPECT_EQ(start.hashCode(), 0xdb9047b43094b6e0ull);
  EXPECT_EQ(pieceSquareKeys[0][1], 0xb5adaf6165ce7860ull);
}
