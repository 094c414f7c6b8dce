// Global read-only tables: masks, attack sets, blocker lookups of the rotated bitboards, rays,
// and the Zobrist keys. initBitboards() then initAttackTables() fill the computed ones once.
#pragma once

#include "board/types.h"

void initBitboards();     // squareMaskSets, bitScanTable
void initAttackTables();  // everything else computed below

extern int bitScanTable[64];
extern Bitboard squareMask[64];
// Per square: its bit in the normal, A1H8, A8H1 and 90-degree occupancies, then their complements.
extern Bitboard squareMaskSets[64][8];
extern int sevenMinusFile[64];

extern Bitboard kingAttacks[64];
extern Bitboard knightAttacks[64];
// pawnAttacks[sq][side]: squares from which a pawn of side attacks sq.
extern Bitboard pawnAttacks[64][2];

// Step from a towards b along a shared line, 0 when none.
extern int8 directionTable[64][64];

struct BlockerPattern {
  uint8 both = 0;
  uint8 lower = 0;
  uint8 upper = 0;
};
constexpr int BlockerPatternCount = 36;
extern BlockerPattern blockerPatterns[BlockerPatternCount];
extern uint8 blockerPatternIndex[256][8];

extern Bitboard fileBlockers[BlockerPatternCount];       // laid on the h-file
extern Bitboard fileBlockersNorth[BlockerPatternCount];  // lower byte only

constexpr int DiagonalBlockerEntries = 220;
extern Bitboard diagonalBlockersA1H8[DiagonalBlockerEntries];
extern Bitboard diagonalBlockersA8H1[DiagonalBlockerEntries];

// Members carry initialisers so the global tables are constant-initialised (never re-zeroed by
// dynamic initialisation after an early initAttackTables call).
struct DiagonalLookup {
  int byteIndex = 0;
  int shift = 0;
  int position = 0;
  int mask = 0;
  const Bitboard* blockers = nullptr;
  Bitboard rayUp;    // towards the 8th rank
  Bitboard rayDown;  // towards the 1st rank
};
extern DiagonalLookup diagonalLookupA1H8[64];
extern DiagonalLookup diagonalLookupA8H1[64];

extern Bitboard fileMasks[9];  // 1 = a-file
extern Bitboard rankMasks[9];  // row 1 = the 8th rank
extern Bitboard diagonalMasksA1H8[64];
extern Bitboard diagonalMasksA8H1[64];
extern Bitboard rayNorth[64];
extern Bitboard raySouth[64];
extern Bitboard rayEast[64];
extern Bitboard rayWest[64];
// [2 * (file number - 1) + k]: k = 0 squares beside the file on the 5th rank, k = 1 on the 4th.
extern Bitboard enPassantNeighbours[16];
extern Bitboard darkSquares;
extern Bitboard lightSquares;

// Zobrist keys: fixed values from a splitmix64 stream with a fixed seed, in a fixed order.
// Frozen: stored learning data depends on them. Bit 0 of every key is 0 (it carries the side).
struct ZobristKeys {
  uint64 pieceSquare[64][16];  // [square][piece code], codes 1..6 and 9..14 used
  uint64 enPassant[64];        // entry 0 stands for "no en-passant square"
  uint64 castle[2][16];        // [side][status]; statuses 3, 4 and 5 share one key
};

namespace detail {
constexpr uint64 splitMix64(uint64& state) {
  uint64 z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
constexpr ZobristKeys makeZobristKeys() {
  ZobristKeys k{};
  uint64 state = 0x546F6C7665780A04ull;
  for (int sq = 0; sq < 64; ++sq)
    for (int code = 0; code < 16; ++code)
      if ((code & 7) >= 1 && (code & 7) <= 6) k.pieceSquare[sq][code] = splitMix64(state) & ~uint64(1);
  for (int sq = 0; sq < 64; ++sq) k.enPassant[sq] = splitMix64(state) & ~uint64(1);
  const int sides[2] = {1, 0};  // White's block first
  for (int side : sides) {
    for (int status = 0; status <= 3; ++status) k.castle[side][status] = splitMix64(state) & ~uint64(1);
    k.castle[side][4] = k.castle[side][5] = k.castle[side][3];
  }
  return k;
}
}  // namespace detail

inline constexpr ZobristKeys zobristKeys = detail::makeZobristKeys();
inline constexpr const uint64 (&pieceSquareKeys)[64][16] = zobristKeys.pieceSquare;
inline constexpr const uint64 (&enPassantKeys)[64] = zobristKeys.enPassant;
inline constexpr const uint64 (&castleKeys)[2][16] = zobristKeys.castle;
