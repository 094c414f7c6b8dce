// Square and file tables of the evaluation, computed once at start-up and read-only afterwards.
#pragma once

#include "board/tables.h"
#include "board/types.h"

// Builds the tables the first time it is called; later calls do nothing.
void initEvalTables();
void buildEvalTables();
// Clears count Bitboards and returns the array.
Bitboard* zeroBitboards(Bitboard* boards, int count);

// Per-side tables are [side][square], Black = 0, White = 1; "ahead" is towards the side's promotion rank.
extern Bitboard kingBesideMask[2][64];
extern Bitboard kingShieldFirst[2][64];
extern Bitboard kingShieldSecond[2][64];
extern Bitboard fileAheadMask[2][64];
extern Bitboard passedPawnMask[2][64];
extern Bitboard pawnSupportMask[2][64];
extern Bitboard outpostMask[2][64];
extern Bitboard stormZone[2][64];
extern Bitboard kingBlock[64];
extern Bitboard knightKingZone[64];
// [0] the pawn's side to move, [1] the king's side to move; [index][defending king] holds the squares of
// White pawns that king cannot catch (Black pawns: mirror both squares with ^ 56).
extern Bitboard runawayPawnMask[2][64];

// Indexed by file (0 = a) or row (0 = the 8th rank).
extern Bitboard filesRightOf[8];
extern Bitboard filesLeftOf[8];
extern Bitboard kingFiles[8];
extern Bitboard kingRows[8];
extern uint8 kingFileBits[8];

extern Bitboard edgeFiles;
extern Bitboard queenSideFiles;
extern Bitboard kingSideFiles;

extern int distanceTable[64][64];
extern int oppositionTable[64][64];
extern int lowestBitOfByte[256];

// Vertical mirror of a square (a1 <-> a8).
inline constexpr Square mirrorSquare(Square sq) { return sq ^ 56; }
// Rank 1..8 of a square as seen by side.
inline constexpr int relativeRank(Color side, Square sq) { return side == White ? 8 - (sq >> 3) : (sq >> 3) + 1; }

// Number of squares in a set, without relying on a hardware population count.
inline int bitCount(Bitboard b) {
  uint64 x = b.bits;
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return int((x * 0x0101010101010101ull) >> 56);
}
