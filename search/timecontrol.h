#pragma once
// Time targets for timed searches and the node interval between clock checks.

#include <cstdint>

#include "search/statistics.h"

// Nodes between two polls of the clock and the input (10,000 at the start of a search).
extern Relaxed<int> pollInterval;
constexpr int InitialPollInterval = 10000;

// Entries of the game's move history; the driver fills it in (null counts as 0).
extern int (*gameHistoryCountHook)();

// All times in centiseconds, increments in whole seconds.
int calcBaseTime(int minutes, int timeLeft, int pondering);
// UCI clocks; the opponent time and pondering flag are not used.
int calcTimeTarget(int movesToGo, int increment, int timeLeft, int opponentTime, int pondering, int trace);
// Winboard "level" clocks.
int calcWinboardTimeTarget(int levelMoves, int levelMinutes, int increment, int timeLeft, int opponentTime,
                           int pondering, int trace);
// The most a target may ask of a clock holding timeLeft: a fifth of it
// (at least 5 cs) stays in reserve for the poll lag and the move output.
int timeTargetCap(int timeLeft);

// After a pass: adapts pollInterval to the node rate once more than 100 cs have passed.
void updatePollInterval(int pondering, uint64_t nodes, int64_t elapsed);
