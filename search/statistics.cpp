/*
 * Resets the result record of a search and derives rates from its counters; no lock is taken, so
 * figures read during a search are approximate.
 */
#include "search/statistics.h"

const int gameEndFlag[7] = {0, 0, 0, 1, 1, 1, 1};

// The Relaxed members start at zero through their own default constructor.
Statistics::Statistics() {
    for (Move& m : pv) m = NullMove;
    pvText[0] = '\0';
}

void Statistics::clear() {
    state = 0;
    score = 0;
    scoreBound = ExactScore;
    elapsed = 0;
    depth = 0;
    moveCount = 0;
    nodes = 0;
    quiescenceNodes = 0;
    rootMoves = 0;
    rootMovesLeft = 0;
    tbProbes = 0;
    tbHits = 0;
    futilityPrunes = 0;
    nullCutoffs = 0;
    razorings = 0;
    checkExtensions = 0;
    recaptureExtensions = 0;
    threatExtensions = 0;
    pawnExtensions = 0;
    forcedExtensions = 0;
    hashHits = 0;
    hashInserts = 0;
    hashProbes = 0;
    hashReplaces = 0;
    hashInsertFails = 0;
    hashEntriesUsed = 0;
    splits = 0;
    polls = 0;
    threadUsage = 0;
    gameEnd = 0;
    pvText[0] = '\0';
    for (Move& m : pv) m = NullMove;
}

uint64_t nodesPerSecond(const Statistics& s) {
    // One copy serves both the test and the division, so a concurrent clear() cannot slip in a
    // zero divisor.
    int64_t elapsed = s.elapsed;
    if (elapsed <= 0) return 0;
    return s.nodes.load() * 100 / static_cast<uint64_t>(elapsed);
}

double averageThreadUsage(const Statistics& s) {
    uint64_t polls = s.polls;
    if (polls == 0) return 0.0;
    return static_cast<double>(s.threadUsage.load()) / static_cast<double>(polls);
}

int roundedPercent(uint64_t part, uint64_t whole) {
    if (whole == 0) return 0;
    // Halves round up: 1 of 200 gives (1 + 1) / 2 = 1. The long double factor keeps 200 * part
    // from wrapping.
    return static_cast<int>((200.0L * part / whole + 1) / 2);
}
