// Pawn structure of one side and the pawn cache entry that keeps both sides' records.
#pragma once

#include "board/board.h"

struct PawnData {
  uint8 passedCount;      // passed pawns listed, at most 8
  int passedSquares[8];   // in ascending square order
  int score;              // structure score from the side's own view
  int pst;                // sum of the pawn piece-square values
  uint8 minPassedFile;    // 1..8, 9 when none
  uint8 maxPassedFile;    // 1..8, 0 when none
  uint8 protectedPasser;  // some passed pawn is defended by an own pawn
  uint8 lightPawns;
  uint8 darkPawns;
  int weakFiles;          // bit (file - 1) per file holding a weak pawn
  uint8 noPawnFiles;      // bit (file - 1) per file without an own pawn
  uint8 homePawns;        // pawns on the side's second rank
  uint8 outsidePasser;    // set by evaluate once both records exist
  Bitboard enemyPawnAttacks;
  uint8 bestPassedRank;    // relative rank of the most advanced passed pawn, 0 when none
  uint8 bestPassedSquare;  // first passed pawn in scan order on that rank
  uint8 weakOnHalfOpen;    // weak pawns on files without enemy pawns
  Bitboard protectedPawns; // defended, not attacked by enemy pawns, below the sixth rank
};

struct PawnHashEntry {
  uint64 key;  // White's pawn key XOR Black's
  PawnData white;
  PawnData black;

  const PawnData& of(Color side) const { return side == White ? white : black; }
};

constexpr int PawnCacheSize = 8192;
constexpr uint64 PawnCacheMask = PawnCacheSize - 1;

// Bonus of a passed pawn by its relative rank (1..7; entries 0 and 8 are 0).
extern const int passedPawnBonus[9];

void scorePawns(const Board& board, Color side, PawnData& data);

// Squares attacked by the pawns of side.
inline Bitboard pawnAttackSet(const Board& board, Color side) {
  const uint64 p = board.pawnBits[side].bits;
  constexpr uint64 notA = 0xFEFEFEFEFEFEFEFEull, notH = 0x7F7F7F7F7F7F7F7Full;
  if (side == White) return Bitboard(((p & notH) >> 7) | ((p & notA) >> 9));
  return Bitboard(((p & notA) << 7) | ((p & notH) << 9));
}
