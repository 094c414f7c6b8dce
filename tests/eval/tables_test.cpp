/*
 * Checks the precomputed evaluation tables against squares worked out by hand and against simpler
 * functions that give the same answer. Expected masks are built from square names or rank ranges,
 * then compared bit by bit with the table entries. The last test runs the initialisation again and
 * expects the same contents, because other tests share these global tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "eval/evaltables.h"
#include "positions.h"

namespace {

Bitboard squares(std::initializer_list<const char*> names) {
  Bitboard b;
  for (const char* n : names) b.setBit(sqr(n));
  return b;
}

// Squares of whole ranks (1..8).
Bitboard ranks(int from, int to) {
  Bitboard b;
  // Rank masks are numbered from the top, so rank 8 is entry 1 and rank 1 is entry 8. ranks(5, 8)
  // therefore joins entries 4 down to 1.
  for (int r = from; r <= to; ++r) b |= rankMasks[9 - r];
  return b;
}

}  // namespace

TEST(EvalTables, MasksOfTheWorkedSquares) {
  // File masks count from 1, while the tables indexed by file count from 0: filesRightOf[6]
  // belongs to the g-file and must equal fileMasks[8], the h-file. Edge and last-rank squares are
  // included because there the pattern is cut short or empty.
  struct Case {
    const char* what;
    Bitboard actual, expected;
  } cases[] = {
      {"shield first W a1", kingShieldFirst[White][sqr("a1")], squares({"a2", "b2", "c2"})},
      {"shield first W a2", kingShieldFirst[White][sqr("a2")], squares({"a3", "b3"})},
      {"shield second W a2", kingShieldSecond[White][sqr("a2")], squares({"a4", "b4", "c3"})},
      {"shield second W h1", kingShieldSecond[White][sqr("h1")], squares({"g3", "h3", "f3"})},
      {"shield first B h8", kingShieldFirst[Black][sqr("h8")], squares({"g7", "h7", "f7"})},
      {"shield second B a7", kingShieldSecond[Black][sqr("a7")], squares({"a5", "b5", "c6"})},
      {"shield first W last rank", kingShieldFirst[White][sqr("e8")], Bitboard()},
      {"shield second W rank 7", kingShieldSecond[White][sqr("e7")], Bitboard()},
      {"file ahead W d5", fileAheadMask[White][sqr("d5")], squares({"d6", "d7"})},
      {"file ahead B d5", fileAheadMask[Black][sqr("d5")], squares({"d4", "d3", "d2"})},
      {"passed W a2", passedPawnMask[White][sqr("a2")],
       (fileMasks[1] | fileMasks[2]) & ranks(3, 7)},
      {"support W e4", pawnSupportMask[White][sqr("e4")], squares({"d2", "d3", "d4", "f2", "f3", "f4"})},
      {"support B e5", pawnSupportMask[Black][sqr("e5")], squares({"d7", "d6", "d5", "f7", "f6", "f5"})},
      {"outpost W e5", outpostMask[White][sqr("e5")], squares({"d6", "d7", "f6", "f7"})},
      {"king beside h4", kingBesideMask[Black][sqr("h4")], squares({"g4"})},
      {"king block a8", kingBlock[sqr("a8")], squares({"a8", "b8", "a7", "b7"})},
      {"storm W g1", stormZone[White][sqr("g1")], (fileMasks[5] | fileMasks[6] | fileMasks[7] | fileMasks[8]) & ranks(1, 4)},
      {"runaway 0 e4", runawayPawnMask[0][sqr("e4")], ranks(5, 8)},
      {"runaway 1 e4", runawayPawnMask[1][sqr("e4")], ranks(6, 8)},
      {"runaway 0 a1", runawayPawnMask[0][sqr("a1")], ranks(2, 8)},
      {"files right of g", filesRightOf[6], fileMasks[8]},
      {"files right of h", filesRightOf[7], Bitboard()},
      {"files left of b", filesLeftOf[1], fileMasks[1]},
      {"king files a", kingFiles[0], fileMasks[1] | fileMasks[2] | fileMasks[3]},
      {"king files h", kingFiles[7], fileMasks[6] | fileMasks[7] | fileMasks[8]},
      {"king rows of row 1", kingRows[0], rankMasks[1] | rankMasks[2]},
      {"king rows of row 5", kingRows[4], rankMasks[4] | rankMasks[5] | rankMasks[6]},
      {"edge files", edgeFiles, fileMasks[1] | fileMasks[8]},
  };
  // Compares the raw bits, with the label naming the row that failed.
  for (const Case& c : cases) EXPECT_EQ(c.actual.bits, c.expected.bits) << c.what;

  // The knight zone of a king holds every square a knight attacks the block from.
  for (int x = 0; x < 64; ++x)
    for (int q = 0; q < 64; ++q)
      EXPECT_EQ(knightKingZone[x].isSet(q), intersects(knightAttacks[q], kingBlock[x])) << x << " " << q;
}

TEST(EvalTables, DistanceOppositionAndBytes) {
  struct Case {
    const char *a, *b;
    // Non-zero rows have file and rank distances that are both even. d5-d7 is two ranks apart and
    // scores 2, d5-d1 and the diagonal d5-b7 score 1, and a1-c4 (2 and 3) scores 0.
    int opposition;
  } cases[] = {{"d5", "d7", 2}, {"d5", "d1", 1}, {"d5", "d6", 0}, {"d5", "b7", 1},
               {"d5", "e5", 0}, {"d5", "d5", 1}, {"a1", "c3", 1}, {"a1", "c4", 0}};
  for (const Case& c : cases) EXPECT_EQ(oppositionTable[sqr(c.a)][sqr(c.b)], c.opposition) << c.a << c.b;
  // ASSERT stops at the first wrong pair instead of reporting up to 4096.
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) ASSERT_EQ(distanceTable[a][b], squareDistance(a, b));
  // A zero byte also reads as 0, so the table alone can't tell an empty byte from one with bit 0
  // set.
  EXPECT_EQ(lowestBitOfByte[0], 0);
  EXPECT_EQ(lowestBitOfByte[0x80], 7);
  EXPECT_EQ(lowestBitOfByte[0x0C], 2);
  // Bit 0 is the a-file. The a-file king has 0x07 (a to c) and the d-file king 0x1C (c to e),
  // while c and f reach four files: 0x0F is a to d and 0xF0 is e to h.
  const uint8 fileBits[8] = {0x07, 0x07, 0x0F, 0x1C, 0x38, 0xF0, 0xE0, 0xE0};
  EXPECT_EQ(0, std::memcmp(kingFileBits, fileBits, 8));
}

TEST(EvalTables, SecondInitialisationChangesNothing) {
  static Bitboard before[64];
  std::memcpy(static_cast<void*>(before), passedPawnMask[Black], sizeof before);
  // A single entry (d8 against d2) stands in for the opposition table; the passed-pawn masks are
  // compared in full.
  const int opp = oppositionTable[3][51];
  initEvalTables();
  buildEvalTables();  // a rebuild from scratch gives the same tables
  EXPECT_EQ(0, std::memcmp(before, passedPawnMask[Black], sizeof before));
  EXPECT_EQ(opp, oppositionTable[3][51]);
}
