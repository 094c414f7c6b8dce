// Tablebase index tables: the run-time build of the compressed square numbers and offset tables.
#include "tablebase/indextables.h"

#include <mutex>

// Builds the run-time lookup tables that turn a king pair and one to three further men into an
// index position. First it numbers, for each kind and king square, the squares a man may stand on;
// then it sums, pair by pair, the placements a group of men has. tbInitIndexTables keeps that
// order because the sums read the square counts. The three getters only look up a finished table
// and its total.
std::uint8_t compressedSquare[TbKinds][64][64];
std::uint8_t compressedSquareCount[TbKinds][64];

namespace tbdetail {
std::int32_t singlePawns[PawnSingles][TbPawnKingPairs + 1];
std::int32_t pairPawns[PawnPairs][TbPawnKingPairs + 1];
std::int32_t triplePawns[PawnTriples][TbPawnKingPairs + 1];
std::int32_t singlePawnless[PawnlessSingles][TbPawnlessKingPairs + 1];
std::int32_t pairPawnless[PawnlessPairs][TbPawnlessKingPairs + 1];
std::int32_t triplePawnless[PawnlessTriples][TbPawnlessKingPairs + 1];
}  // namespace tbdetail

using namespace tbdetail;

namespace {

// Squares from which a man of the kind would give check to K at contact range.
bool excluded(int kind, int k, int s) {
  int df = s % 8 - k % 8, dr = s / 8 - k / 8;
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  switch (kind) {
    // A pawn on s attacks s + 7 and s + 9; the file tests drop attacks that would wrap round the
    // board edge. For k = 28 the squares 19 and 21 are excluded.
    case 1: return (s + 7 == k && s % 8 != 0) || (s + 9 == k && s % 8 != 7);
    case 2: return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case 3: return adf == 1 && adr == 1;
    case 4: return adf + adr == 1;
    case 5: return adf <= 1 && adr <= 1 && s != k;
    default: return false;
  }
}

void buildCompressedSquares() {
  for (int kind = 0; kind < TbKinds; ++kind) {
    int first = kind <= 1 ? 8 : 0, last = kind <= 1 ? 55 : 63;
    for (int k = 0; k < 64; ++k) {
      int next = 0;
      for (int s = 0; s < 64; ++s) {
        // Only an allowed square advances next, so the numbers have no gaps. For k = 28, kind 1
        // keeps 48 - 1 - 2 = 45 squares.
        bool allowed = s >= first && s <= last && s != k && !excluded(kind, k, s);
        compressedSquare[kind][k][s] = allowed ? std::uint8_t(next++) : TbNotAllowed;
      }
      compressedSquareCount[kind][k] = std::uint8_t(next);
    }
  }
}

// Squares of the kind for the pair, less the reference king's own square when it is one of them.
std::int32_t available(int kind, int r, int x) {
  // r comes off only if it was counted: a knight square already excluded for x must not be
  // subtracted twice.
  return compressedSquareCount[kind][x] - (compressedSquare[kind][x][r] != TbNotAllowed ? 1 : 0);
}

// Visits r and x in the same ascending order that numbered the pairs, so at pair p the sum covers
// exactly pairs 0 to p - 1. For a pawnless rook, pair 0 (r = 0, x = 2) has 63 - 3 - 1 = 59
// squares, so offsets[1] is 59.
template <class Count>
void fill(std::int32_t* offsets, const KingPairTable& pairs, std::int32_t* total, Count count) {
  std::int32_t sum = 0;
  for (int r = 0; r < 64; ++r)
    for (int x = 0; x < 64; ++x) {
      int p = pairs[r][x];
      if (p == TbNoKingPair) continue;
      offsets[p] = sum;
      sum += count(r, x);
    }
  *total = sum;
}

// Recognises the numbering by its address, so callers must pass the global table itself, not a
// copy.
int pairCount(const KingPairTable& pairs) {
  return &pairs == &kingPairIndexPawns ? TbPawnKingPairs : TbPawnlessKingPairs;
}

}  // namespace

void tbOffsetsSingle(std::int32_t* offsets, const KingPairTable& pairs, int a, std::int32_t* total) {
  fill(offsets, pairs, total, [&](int r, int x) { return available(a, r, x); });
}

void tbOffsetsPair(std::int32_t* offsets, const KingPairTable& pairs, int a, int b, std::int32_t* total) {
  fill(offsets, pairs, total, [&](int r, int x) {
    std::int32_t n = available(a, r, x), m = available(b, r, x);
    // Like men form an unordered pair: n = 59 gives 59 * 58 / 2 = 1711.
    return a == b ? n * (n - 1) / 2 : n * m;
  });
}

void tbOffsetsTriple(std::int32_t* offsets, const KingPairTable& pairs, int a, int b, int c,
                     std::int32_t* total) {
  fill(offsets, pairs, total, [&](int r, int x) {
    std::int32_t n = available(a, r, x), m = available(b, r, x), o = available(c, r, x);
    // Relies on a >= b >= c, so equal kinds are neighbours. Factors of at most 63 over 1806 pairs
    // keep the total within 32 bits.
    if (a == b && b == c) return n * (n - 1) * (n - 2) / 6;
    if (a == b) return n * (n - 1) / 2 * o;
    if (b == c) return n * (m * (m - 1) / 2);
    return n * m * o;
  });
}

namespace {

// The table's total sits in its extra entry, where pairs without a number are sent.
void single(std::int32_t* table, const KingPairTable& pairs, int a) {
  tbOffsetsSingle(table, pairs, a, &table[pairCount(pairs)]);
}
void pair(std::int32_t* table, const KingPairTable& pairs, int a, int b) {
  tbOffsetsPair(table, pairs, a, b, &table[pairCount(pairs)]);
}
void triple(std::int32_t* table, const KingPairTable& pairs, int a, int b, int c) {
  tbOffsetsTriple(table, pairs, a, b, c, &table[pairCount(pairs)]);
}

void buildOffsets() {
  for (int a = 0; a <= 5; ++a) {
    single(singlePawns[singleSlot(true, a)], kingPairIndexPawns, a);
    if (a >= 2) single(singlePawnless[singleSlot(false, a)], kingPairIndexPawnless, a);
    // Kind 0 combines only with itself; a mixed pair such as (1,0) has slot -1, which would index
    // before the array.
    for (int b = a == 0 ? 0 : 1; b <= a; ++b) {
      pair(pairPawns[pairSlot(true, a, b)], kingPairIndexPawns, a, b);
      if (b >= 2) pair(pairPawnless[pairSlot(false, a, b)], kingPairIndexPawnless, a, b);
      for (int c = a == 0 ? 0 : 1; c <= b; ++c) {
        if (c >= 2) triple(triplePawnless[tripleSlot(false, a, b, c)], kingPairIndexPawnless, a, b, c);
        triple(triplePawns[tripleSlot(true, a, b, c)], kingPairIndexPawns, a, b, c);
      }
    }
  }
}

std::once_flag built;

TbOffsetTable table(const std::int32_t* offsets, int pairs) {
  return offsets ? TbOffsetTable{offsets, offsets[pairs]} : TbOffsetTable{nullptr, 0};
}

}  // namespace

void tbInitIndexTables() {
  std::call_once(built, [] {
    buildCompressedSquares();
    buildOffsets();
  });
}

TbOffsetTable singleOffsets(bool withPawns, int a) {
  int slot = singleSlot(withPawns, a);
  if (slot < 0) return table(nullptr, 0);
  return withPawns ? table(singlePawns[slot], TbPawnKingPairs) : table(singlePawnless[slot], TbPawnlessKingPairs);
}

TbOffsetTable pairOffsets(bool withPawns, int a, int b) {
  int slot = pairSlot(withPawns, a, b);
  if (slot < 0) return table(nullptr, 0);
  return withPawns ? table(pairPawns[slot], TbPawnKingPairs) : table(pairPawnless[slot], TbPawnlessKingPairs);
}

TbOffsetTable tripleOffsets(bool withPawns, int a, int b, int c) {
  int slot = tripleSlot(withPawns, a, b, c);
  if (slot < 0) return table(nullptr, 0);
  return withPawns ? table(triplePawns[slot], TbPawnKingPairs) : table(triplePawnless[slot], TbPawnlessKingPairs);
}
