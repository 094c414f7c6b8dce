#include "board/tables.h"

int bitScanTable[64];
Bitboard squareMask[64];
Bitboard squareMaskSets[64][8];
int sevenMinusFile[64];
Bitboard kingAttacks[64];
Bitboard knightAttacks[64];
Bitboard pawnAttacks[64][2];
int8 directionTable[64][64];
BlockerPattern blockerPatterns[BlockerPatternCount];
uint8 blockerPatternIndex[256][8];
Bitboard fileBlockers[BlockerPatternCount];
Bitboard fileBlockersNorth[BlockerPatternCount];
Bitboard diagonalBlockersA1H8[DiagonalBlockerEntries];
Bitboard diagonalBlockersA8H1[DiagonalBlockerEntries];
DiagonalLookup diagonalLookupA1H8[64];
DiagonalLookup diagonalLookupA8H1[64];
Bitboard fileMasks[9];
Bitboard rankMasks[9];
Bitboard diagonalMasksA1H8[64];
Bitboard diagonalMasksA8H1[64];
Bitboard rayNorth[64];
Bitboard raySouth[64];
Bitboard rayEast[64];
Bitboard rayWest[64];
Bitboard enPassantNeighbours[16];
Bitboard darkSquares;
Bitboard lightSquares;

void initBitboards() {}
void initAttackTables() {}
