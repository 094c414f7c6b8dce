#pragma once
// Time targets for timed searches and the node interval between clock checks.

#include <cstdint>

#include "search/statistics.h"

// Nodes between two polls of the clock and the input (10,000 at the start of a search).
extern Relaxed<int> pollInterval;
constexpr int InitialPollInterval = 10000;
// The first interval of a search whose time runs out within a second: a poll about every millisecond,
// so that the lag of the poll is no large part of a short target.
constexpr int ShortPollInterval = 1000;
constexpr int64_t ShortSearchMs = 1000;

// Entries of the game's move history; the driver fills it in (null counts as 0).
extern int (*gameHistoryCountHook)();

// The clock of one move as the protocol gave it, in milliseconds.
struct MoveClock {
    bool uci = true;
    int64_t ownMs = 0, opponentMs = 0;
    int64_t incrementMs = 0;   // UCI: winc/binc as sent; xboard: the "level" increment in ms
    int movesToGo = -1;        // UCI "movestogo"; -1 or 0: none
    int levelMoves = 0, levelMinutes = 0;   // xboard "level"
    int levelSeconds = 0;      // xboard: the seconds of a base given as minutes:seconds
    int64_t lagMs = 0;         // the interface's delay on every move beyond the engine's own time
    int pondering = 0, trace = 0;
};

// When a timed search stops: at targetMs, or at targetMs + extraMs once extra time is granted;
// latestMs (target plus the most extra time the clock allows) is never passed.
struct MoveTime {
    int64_t targetMs = 0;
    int64_t latestMs = 0;
};

// What stays on the clock whatever the plan: the pipe, the interface and the poll lag.
int64_t clockReserveMs(int64_t ownMs);
// The moves a sudden-death game still has to come after fullMoves, as the lag reserve counts them.
int64_t suddenDeathMovesToCome(int64_t fullMoves);
// The time of a move from the clock: the targets below, in milliseconds, with the least target and
// the cap of a short clock; extraMs is the extra-time allowance, cut to what the clock can give.
MoveTime planMoveTime(const MoveClock& clock, int64_t extraMs);

// All times in centiseconds, increments in whole seconds.
int calcBaseTime(int minutes, int timeLeft, int pondering);
// UCI clocks; the opponent time and pondering flag are not used.
int calcTimeTarget(int movesToGo, int increment, int timeLeft, int opponentTime, int pondering, int trace);
// Winboard "level" clocks.
int calcWinboardTimeTarget(int levelMoves, int levelMinutes, int increment, int timeLeft, int opponentTime,
                           int pondering, int trace);

// After a pass: adapts pollInterval to the node rate once more than 100 cs have passed.
void updatePollInterval(int pondering, uint64_t nodes, int64_t elapsed);
