// King-and-pawn endgame knowledge: the king/pawn cache entry, the endgame term of a side and the pawn race.
#pragma once

#include "board/board.h"
#include "eval/pawns.h"

struct KingPawnHashEntry {
  uint64 key;  // pawn keys XOR both kings' keys; bit 0 set when Black is to move
  int8 whiteKingTerm;
  int8 blackKingTerm;
  int8 whiteProximity;
  int8 blackProximity;
  uint8 whiteRunners;  // bit i: White's passed pawn i wins by the bitbase as if it were alone
  uint8 blackRunners;
  int score;  // king support of far-advanced passed pawns, White's view

  int kingTerm(Color side) const { return side == White ? whiteKingTerm : blackKingTerm; }
  int proximity(Color side) const { return side == White ? whiteProximity : blackProximity; }
  uint8 runners(Color side) const { return side == White ? whiteRunners : blackRunners; }
};

constexpr int KingPawnCacheSize = 65536;
constexpr uint64 KingPawnCacheMask = KingPawnCacheSize - 1;

inline uint64 kingPawnKey(const Board& board) {
  const uint64 key = board.pawnKeyWhite ^ board.pawnKeyBlack ^ pieceSquareKeys[board.kingSquares[White]][14] ^
                     pieceSquareKeys[board.kingSquares[Black]][6];
  return board.side == White ? key & ~uint64(1) : key | 1;
}

// Fills everything but the key.
void buildKingPawnEntry(const Board& board, const PawnHashEntry& pawns, KingPawnHashEntry& entry);

// The side's endgame term from its own view.
int scoreEndgame(const Board& board, Color side, const PawnData& own, const KingPawnHashEntry& entry);

// +128 when White wins the race of the passed pawns, -128 when Black does, else 0.
int pawnRace(const Board& board, const PawnHashEntry& pawns);
