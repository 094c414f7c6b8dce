#pragma once
// Killer and history tables: the block lives in the RootSearch and is shared
// by every search thread. Accesses made without a lock are relaxed atomics.

#include <cstdint>

#include "board/movegen.h"

// A quiet normal move whose ratio is below this is a reduction candidate.
constexpr int LowHistoryRatio = 19660;

// Moves compared on start, destination, piece and promotion.
bool sameMoveSquares(Move a, Move b);

// success * 32768 / tries in 64 bits (success may pass 65535).
uint64_t historyRatio(const KillerBlock& block, int side, int from, int to);

Move killerAt(const KillerBlock& block, int index);
void clearKillers(KillerBlock& block);
void clearHistory(KillerBlock& block);
// A quiet move that cut off at ply: the previous killer moves down unless it is the same move.
void updateKillers(KillerBlock& block, int ply, Move m);
void addHistorySuccess(KillerBlock& block, int side, Move m);
// The end-of-node update over the moves searched at a node; the caller holds the history lock.
void updateHistoryCounts(KillerBlock& block, const Move* moves, int count, Move best, int cutoffs, int side);
