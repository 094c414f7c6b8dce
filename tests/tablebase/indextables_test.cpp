// Tablebase index tables: the king-pair numberings, the compressed square numbers of each kind of
// man and the offset tables with their totals, against the figures the table files are laid out by.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tablebase/indextables.h"

namespace {

int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

class IndexTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tbInitIndexTables(); }
};

TEST(KingPairs, NumberingsAndGaps) {
  struct Case { bool pawnless; const char* r; const char* x; int number; };
  const Case cases[] = {
      {false, "a1", "c1", 0},    {false, "a1", "b1", 4000}, {false, "a1", "b2", 4000},
      {false, "a1", "a1", 4000}, {false, "b1", "d1", 60},   {false, "d8", "h8", 1805},
      {false, "e1", "a8", 4000},  // reference king on files e to h
      {true, "a1", "c1", 0},     {true, "d4", "h8", 461},   {true, "a1", "a3", 4000},  // above the diagonal
      {true, "b1", "a1", 4000},  {true, "b2", "a1", 4000},  {true, "e1", "a8", 4000},
      {true, "c2", "h7", 283},
  };
  for (const Case& c : cases) {
    const auto& t = c.pawnless ? kingPairIndexPawnless : kingPairIndexPawns;
    EXPECT_EQ(t[sq(c.r)][sq(c.x)], c.number) << c.r << c.x << (c.pawnless ? " pawnless" : "");
  }
  int gaps[2] = {}, most[2] = {-1, -1};
  for (int r = 0; r < 64; ++r)
    for (int x = 0; x < 64; ++x)
      for (int p = 0; p < 2; ++p) {
        int n = (p ? kingPairIndexPawnless : kingPairIndexPawns)[r][x];
        if (n == TbNoKingPair) {
          ++gaps[p];
        } else {
          EXPECT_EQ(n, ++most[p]) << "numbers follow the walk";
        }
      }
  EXPECT_EQ(gaps[0], 2290);
  EXPECT_EQ(gaps[1], 3634);
  EXPECT_EQ(most[0], TbPawnKingPairs - 1);
  EXPECT_EQ(most[1], TbPawnlessKingPairs - 1);
  for (int r = 0; r < 64; ++r) {
    if (r % 8 < 4) continue;
    for (int x = 0; x < 64; ++x) EXPECT_EQ(kingPairIndexPawns[r][x], TbNoKingPair);
  }
}

TEST(KingPairs, RowSizes) {
  // Pawnless rows, reference king on a1, b1, c1, d1, b2, c2, d2, c3, d3, d4.
  const char* rows[] = {"a1", "b1", "c1", "d1", "b2", "c2", "d2", "c3", "d3", "d4"};
  const int sizes[] = {33, 58, 58, 58, 30, 55, 55, 30, 55, 30};
  for (int i = 0; i < 10; ++i) {
    int n = 0;
    for (int x = 0; x < 64; ++x) n += kingPairIndexPawnless[sq(rows[i])][x] != TbNoKingPair;
    EXPECT_EQ(n, sizes[i]) << rows[i];
  }
  for (int r = 0; r < 64; ++r) {
    if (r % 8 >= 4) continue;
    int n = 0;
    for (int x = 0; x < 64; ++x) n += kingPairIndexPawns[r][x] != TbNoKingPair;
    bool corner = r == sq("a1") || r == sq("a8");
    bool edge = r % 8 == 0 || r / 8 == 0 || r / 8 == 7;
    EXPECT_EQ(n, corner ? 60 : edge ? 58 : 55) << r;
  }
}

TEST(SquareTables, Rules) {
  EXPECT_EQ(kingFileMirror[sq("d5")], 0);
  EXPECT_EQ(kingFileMirror[sq("e2")], 7);
  EXPECT_EQ(pawnlessMirror[sq("a1")], 0);
  EXPECT_EQ(pawnlessMirror[sq("h1")], 7);
  EXPECT_EQ(pawnlessMirror[sq("a5")], 56);
  EXPECT_EQ(pawnlessMirror[sq("e5")], 63);
  EXPECT_EQ(transposeSquare[sq("b1")], sq("a2"));
  EXPECT_EQ(transposeSquare[sq("h8")], sq("h8"));
  int triangle = 0;
  for (int s = 0; s < 64; ++s) triangle += inTriangle[s];
  EXPECT_EQ(triangle, 10);
  for (const char* s : {"a1", "b1", "c1", "d1", "b2", "c2", "d2", "c3", "d3", "d4"}) EXPECT_TRUE(inTriangle[sq(s)]) << s;
  EXPECT_FALSE(offDiagonal[sq("c3")]);
  EXPECT_TRUE(offDiagonal[sq("c2")]);
  EXPECT_TRUE(onOrBelowDiagonal[sq("h1")]);
  EXPECT_TRUE(onOrBelowDiagonal[sq("e5")]);
  EXPECT_FALSE(onOrBelowDiagonal[sq("a2")]);
  EXPECT_EQ(invertMask[0], 0);
  EXPECT_EQ(invertMask[1], 56);
}

TEST_F(IndexTables, CompressedSquares) {
  // Kind 1 against e4 leaves out e4 and the squares d3, f3 from which a pawn attacks it.
  EXPECT_EQ(compressedSquareCount[1][sq("e4")], 45);
  EXPECT_EQ(compressedSquare[1][sq("e4")][sq("d3")], TbNotAllowed);
  EXPECT_EQ(compressedSquare[1][sq("e4")][sq("f3")], TbNotAllowed);
  EXPECT_EQ(compressedSquare[1][sq("e4")][sq("e4")], TbNotAllowed);
  EXPECT_EQ(compressedSquareCount[2][sq("a1")], 61);  // a1, b3 and c2 left out
  EXPECT_EQ(compressedSquare[2][sq("a1")][sq("b3")], TbNotAllowed);
  EXPECT_EQ(compressedSquare[2][sq("a1")][sq("c2")], TbNotAllowed);
  EXPECT_EQ(compressedSquareCount[5][sq("e4")], 55);
  EXPECT_EQ(compressedSquare[1][sq("d8")][sq("d2")], 3);  // a2, b2, c2, d2
  EXPECT_EQ(compressedSquare[0][sq("d8")][sq("d7")], 43);
  const int ranges[6][2] = {{47, 48}, {45, 48}, {55, 61}, {59, 62}, {59, 61}, {55, 60}};
  for (int kind = 0; kind < TbKinds; ++kind)
    for (int k = 0; k < 64; ++k) {
      int count = compressedSquareCount[kind][k];
      EXPECT_GE(count, ranges[kind][0]);
      EXPECT_LE(count, ranges[kind][1]);
      int next = 0;
      for (int s = 0; s < 64; ++s) {
        int c = compressedSquare[kind][k][s];
        if (c != TbNotAllowed) {
          EXPECT_EQ(c, next++) << "numbers ascend with the square";
        }
        if (kind <= 1 && (s < 8 || s >= 56)) {
          EXPECT_EQ(c, TbNotAllowed);
        }
      }
      EXPECT_EQ(next, count);
      if (kind == 0 && (k < 8 || k >= 56)) {
        EXPECT_EQ(count, 48);
      }
    }
}

TEST_F(IndexTables, AvailableCountsOfNumberedPairs) {
  // Bishops, rooks and queens: the reference king always stands on an allowed square.
  bool knightOnOwnKing = false;
  for (int r = 0; r < 64; ++r)
    for (int x = 0; x < 64; ++x) {
      if (kingPairIndexPawns[r][x] == TbNoKingPair) continue;
      for (int kind = 3; kind <= 5; ++kind) {
        EXPECT_NE(compressedSquare[kind][x][r], TbNotAllowed);
      }
      int dr = r / 8 - x / 8, df = r % 8 - x % 8;
      if (dr * dr + df * df == 5) {
        EXPECT_EQ(compressedSquare[2][x][r], TbNotAllowed);
        knightOnOwnKing = true;
      }
    }
  EXPECT_TRUE(knightOnOwnKing);
}

TEST_F(IndexTables, Totals) {
  struct Single { int kind; int pawns, pawnless; };
  for (Single s : {Single{0, 84012, 0}, Single{1, 81664, 0}, Single{2, 102748, 26282}, Single{3, 106500, 27243},
                   Single{4, 105684, 27036}, Single{5, 100212, 25635}}) {
    EXPECT_EQ(singleOffsets(true, s.kind).total, s.pawns) << s.kind;
    if (s.pawnless) {
      EXPECT_EQ(singleOffsets(false, s.kind).total, s.pawnless) << s.kind;
    } else {
      EXPECT_EQ(singleOffsets(false, s.kind).offsets, nullptr);
    }
  }
  struct Pair { int a, b; int pawns, pawnless; };
  const Pair pairs[] = {
      {0, 0, 1912372, 0},       {1, 1, 1806671, 0},       {2, 1, 4648581, 0},       {2, 2, 2874826, 735304},
      {3, 1, 4817128, 0},       {3, 2, 6062284, 1550621}, {3, 3, 3087990, 789885},  {4, 1, 4779624, 0},
      {4, 2, 6014436, 1538479}, {4, 3, 6233400, 1594560}, {4, 4, 3039726, 777639},  {5, 1, 4533584, 0},
      {5, 2, 5706344, 1459616}, {5, 3, 5912880, 1512507}, {5, 4, 5866128, 1500642}, {5, 5, 2732826, 699072},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(pairOffsets(true, p.a, p.b).total, p.pawns) << p.a << p.b;
    if (p.pawnless) {
      EXPECT_EQ(pairOffsets(false, p.a, p.b).total, p.pawnless) << p.a << p.b;
    }
  }
  EXPECT_EQ(pairOffsets(true, 1, 0).offsets, nullptr);  // kind 0 mixed with another kind
  EXPECT_EQ(pairOffsets(false, 2, 1).offsets, nullptr);
  EXPECT_EQ(tripleOffsets(true, 0, 0, 0).total, 28388716);
  EXPECT_EQ(tripleOffsets(true, 1, 1, 1).total, 26061704);
  EXPECT_EQ(tripleOffsets(true, 2, 1, 1).total, 102898651);
  EXPECT_EQ(tripleOffsets(true, 5, 4, 3).total, 346191120);
  EXPECT_EQ(tripleOffsets(false, 2, 2, 2).total, 13486227);
  EXPECT_EQ(tripleOffsets(false, 5, 5, 5).total, 12489057);
  EXPECT_EQ(tripleOffsets(false, 5, 4, 1).offsets, nullptr);
  int tables = 0;
  for (int p = 0; p < 2; ++p)
    for (int a = 0; a <= 5; ++a) {
      tables += singleOffsets(p, a).offsets != nullptr;
      for (int b = 0; b <= a; ++b) {
        tables += pairOffsets(p, a, b).offsets != nullptr;
        for (int c = 0; c <= b; ++c) {
          TbOffsetTable t = tripleOffsets(p, a, b, c);
          if (!t.offsets) continue;
          ++tables;
          EXPECT_GT(t.total, 0);  // below 2^31
        }
      }
    }
  EXPECT_EQ(tables, 92);
}

TEST_F(IndexTables, OffsetsAscendWithThePairs) {
  for (bool pawns : {true, false}) {
    TbOffsetTable t = pairOffsets(pawns, 3, 3);
    int pairs = pawns ? TbPawnKingPairs : TbPawnlessKingPairs;
    EXPECT_EQ(t.offsets[0], 0);
    for (int i = 1; i < pairs; ++i) EXPECT_LT(t.offsets[i - 1], t.offsets[i]);
    EXPECT_LT(t.offsets[pairs - 1], t.total);
  }
  // The pair (d1, d8) of kpk: 10484 positions before it.
  EXPECT_EQ(singleOffsets(true, 1).offsets[229], 10484);
  EXPECT_EQ(singleOffsets(true, 0).offsets[229], 10811);
}

TEST_F(IndexTables, SecondBuildChangesNothing) {
  std::vector<std::uint8_t> squares(sizeof compressedSquare);
  std::memcpy(squares.data(), compressedSquare, squares.size());
  const std::int32_t* before = tripleOffsets(true, 5, 4, 3).offsets;
  const std::int32_t first = before[1000];
  tbInitIndexTables();
  EXPECT_EQ(std::memcmp(squares.data(), compressedSquare, squares.size()), 0);
  EXPECT_EQ(tripleOffsets(true, 5, 4, 3).offsets, before);
  EXPECT_EQ(before[1000], first);
}

}  // namespace
