// Tablebase index tables: the numbers every index function looks up. Constant tables (king-pair
// numberings, the mirror, triangle and diagonal tests) are computed by the compiler from their rules;
// the compressed square numbers per kind of man and the offset tables per king pair are built once,
// by tbInitIndexTables, and only read afterwards (by any thread, without locks).
#pragma once

#include <array>
#include <cstdint>

// Squares are tablebase squares (a1 = 0, h8 = 63): file = s % 8, rank row = s / 8.

constexpr int TbNoKingPair = 4000;     // a pair that has no number
constexpr int TbPawnKingPairs = 1806;  // pairs of tables with pawns
constexpr int TbPawnlessKingPairs = 462;

namespace tbdetail {
using SquareTable = std::array<std::int32_t, 64>;
using FlagTable = std::array<std::uint8_t, 64>;
using KingPairTable = std::array<std::array<std::int16_t, 64>, 64>;

constexpr bool neighbours(int a, int b) {
  int df = a % 8 - b % 8, dr = a / 8 - b / 8;
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}
constexpr bool inTriangleRule(int s) { return s / 8 <= s % 8 && s % 8 <= 3; }

// The walk: reference king R ascending over its squares, the other king X ascending, kings apart;
// pawnless, R in the triangle and, with R on the diagonal, X on or below it.
constexpr KingPairTable makeKingPairs(bool pawnless) {
  KingPairTable t{};
  int next = 0;
  for (int r = 0; r < 64; ++r)
    for (int x = 0; x < 64; ++x) {
      bool kept = pawnless ? inTriangleRule(r) : r % 8 <= 3;
      if (neighbours(r, x)) kept = false;
      if (pawnless && r / 8 == r % 8 && x / 8 > x % 8) kept = false;
      t[r][x] = std::int16_t(kept ? next++ : TbNoKingPair);
    }
  return t;
}
constexpr SquareTable makeSquares(int which) {
  SquareTable t{};
  for (int s = 0; s < 64; ++s) {
    int file = s % 8, row = s / 8;
    switch (which) {
      case 0: t[s] = file >= 4 ? 7 : 0; break;
      case 1: t[s] = (file >= 4 ? 7 : 0) + (row >= 4 ? 56 : 0); break;
      default: t[s] = file * 8 + row; break;
    }
  }
  return t;
}
constexpr FlagTable makeFlags(int which) {
  FlagTable t{};
  for (int s = 0; s < 64; ++s) {
    int file = s % 8, row = s / 8;
    t[s] = std::uint8_t(which == 0 ? inTriangleRule(s) : which == 1 ? file != row : row <= file);
  }
  return t;
}
}  // namespace tbdetail

// Row = reference king, column = other king: 0..1805 (pawns) or 0..461 (pawnless), else 4000.
inline constexpr tbdetail::KingPairTable kingPairIndexPawns = tbdetail::makeKingPairs(false);
inline constexpr tbdetail::KingPairTable kingPairIndexPawnless = tbdetail::makeKingPairs(true);
// 7 on files e to h, else 0.
inline constexpr tbdetail::SquareTable kingFileMirror = tbdetail::makeSquares(0);
// Brings a square into the quarter a1-d4: 0, 7, 56 or 63.
inline constexpr tbdetail::SquareTable pawnlessMirror = tbdetail::makeSquares(1);
// The square reflected in the a1-h8 diagonal.
inline constexpr tbdetail::SquareTable transposeSquare = tbdetail::makeSquares(2);
// The ten squares a1, b1, c1, d1, b2, c2, d2, c3, d3, d4.
inline constexpr tbdetail::FlagTable inTriangle = tbdetail::makeFlags(0);
inline constexpr tbdetail::FlagTable offDiagonal = tbdetail::makeFlags(1);
inline constexpr tbdetail::FlagTable onOrBelowDiagonal = tbdetail::makeFlags(2);
// The rank flip chosen by an index function's invert argument.
inline constexpr std::array<std::int32_t, 2> invertMask = {0, 56};

// Kinds of man, numbering squares relative to one king square K: 0 pawn (ranks 2 to 7), 1 pawn that
// does not attack K, 2 knight, 3 bishop, 4 rook, 5 queen (each without the squares from which it would
// give K contact check); K itself is never allowed.
constexpr int TbKinds = 6;
constexpr std::uint8_t TbNotAllowed = 255;

// [kind][K][s]: the number of s among the kind's allowed squares for K (ascending), or 255.
extern std::uint8_t compressedSquare[TbKinds][64][64];
// [kind][K]: the number of allowed squares.
extern std::uint8_t compressedSquareCount[TbKinds][64];

// Offset tables: entry p is the number of index positions that the king pairs numbered below p use
// for one group of men of the given kinds; the total is that of all pairs. Kinds are given in
// decreasing order. With pawns: single kinds 0-5, pairs (0,0) and 5 >= a >= b >= 1, triples (0,0,0)
// and 5 >= a >= b >= c >= 1. Pawnless: single kinds 2-5, pairs and triples of kinds 2-5.
struct TbOffsetTable {
  const std::int32_t* offsets;  // null when no table has these kinds
  std::int32_t total;
};
TbOffsetTable singleOffsets(bool withPawns, int a);
TbOffsetTable pairOffsets(bool withPawns, int a, int b);
TbOffsetTable tripleOffsets(bool withPawns, int a, int b, int c);

// Builds the run-time tables the first time it is called; later calls return at once. Must finish
// before any index function runs.
void tbInitIndexTables();

// The builders of one offset table, from the king-pair numbering and the compressed squares of the
// kinds a >= b >= c (built before them); two or three men of one kind are alike.
void tbOffsetsSingle(std::int32_t* offsets, const tbdetail::KingPairTable& pairs, int a, std::int32_t* total);
void tbOffsetsPair(std::int32_t* offsets, const tbdetail::KingPairTable& pairs, int a, int b, std::int32_t* total);
void tbOffsetsTriple(std::int32_t* offsets, const tbdetail::KingPairTable& pairs, int a, int b, int c,
                     std::int32_t* total);

// Storage of the offset tables, by dense slot, for the index functions. Each table has one entry
// more than there are king pairs: the index functions map a pair without a number there, and it
// holds the total, so such a call reads inside the table and lands past the regular positions.
namespace tbdetail {
constexpr int PawnSingles = 6, PawnPairs = 16, PawnTriples = 36;
constexpr int PawnlessSingles = 4, PawnlessPairs = 10, PawnlessTriples = 20;

// Dense slot of a kind combination (a >= b >= c), or -1 when no table has it.
constexpr int pairSlot(bool pawns, int a, int b) {
  if (a < b || b < 0 || a > 5) return -1;
  if (pawns) {
    if (a == 0) return b == 0 ? 0 : -1;
    if (b == 0) return -1;
    return 1 + (a - 1) * a / 2 + (b - 1);  // (1,1)=1 .. (5,5)=15
  }
  if (b < 2) return -1;
  return (a - 2) * (a - 1) / 2 + (b - 2);  // (2,2)=0 .. (5,5)=9
}
constexpr int tripleSlot(bool pawns, int a, int b, int c) {
  if (a < b || b < c || c < 0 || a > 5) return -1;
  int lowest = pawns ? 1 : 2;
  if (pawns && a == 0) return 0;
  if (c < lowest) return -1;
  int slot = pawns ? 1 : 0;
  for (int x = lowest; x <= 5; ++x)
    for (int y = lowest; y <= x; ++y)
      for (int z = lowest; z <= y; ++z) {
        if (x == a && y == b && z == c) return slot;
        ++slot;
      }
  return -1;
}
constexpr int singleSlot(bool pawns, int a) {
  if (a < 0 || a > 5) return -1;
  return pawns ? a : (a >= 2 ? a - 2 : -1);
}

extern std::int32_t singlePawns[PawnSingles][TbPawnKingPairs + 1];
extern std::int32_t pairPawns[PawnPairs][TbPawnKingPairs + 1];
extern std::int32_t triplePawns[PawnTriples][TbPawnKingPairs + 1];
extern std::int32_t singlePawnless[PawnlessSingles][TbPawnlessKingPairs + 1];
extern std::int32_t pairPawnless[PawnlessPairs][TbPawnlessKingPairs + 1];
extern std::int32_t triplePawnless[PawnlessTriples][TbPawnlessKingPairs + 1];
}  // namespace tbdetail
