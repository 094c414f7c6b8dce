// How well a king is sheltered by its own pawns and how far the enemy pawns storm against it.
#pragma once

#include "board/board.h"
#include "eval/pawns.h"

struct KingCoverHashEntry {
  uint64 key;  // both pawn keys XOR the king's key on its square
  int cover;   // 0 or negative
  int storm;   // 0 or positive
};

constexpr int KingCoverCacheSize = 8192;
constexpr uint64 KingCoverCacheMask = KingCoverCacheSize - 1;

// Fills cover and storm for the king of side on kingSq; the caller sets the key.
void scoreKingCover(const Board& board, Square kingSq, Color side, const PawnHashEntry& pawns,
                    KingCoverHashEntry& out);

// Cache key of a king's cover: the two pawn keys and the king on its square.
inline uint64 kingCoverKey(const Board& board, Color side, Square kingSq) {
  return board.pawnKeyWhite ^ board.pawnKeyBlack ^ pieceSquareKeys[kingSq][side == White ? 14 : 6];
}
