#pragma once
// The result record of one search and the counters every search thread adds to.

#include <atomic>
#include <cstdint>

#include "board/types.h"

// A value shared between search threads without a lock. Every access is a
// relaxed atomic one; ++ and += are a load followed by a store, so a rare
// increment may be lost when two threads collide, which the counters
// tolerate, but no access is a data race.
template <class T>
class Relaxed {
public:
    constexpr Relaxed(T v = T()) noexcept : value_(v) {}
    Relaxed(const Relaxed& other) noexcept : value_(other.load()) {}
    Relaxed& operator=(const Relaxed& other) noexcept { store(other.load()); return *this; }
    Relaxed& operator=(T v) noexcept { store(v); return *this; }

    T load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(T v) noexcept { value_.store(v, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }

    T operator++() noexcept { T v = load() + 1; store(v); return v; }
    T operator++(int) noexcept { T v = load(); store(v + 1); return v; }
    T operator--() noexcept { T v = load() - 1; store(v); return v; }
    T operator--(int) noexcept { T v = load(); store(v - 1); return v; }
    T operator+=(T d) noexcept { T v = load() + d; store(v); return v; }
    T operator-=(T d) noexcept { T v = load() - d; store(v); return v; }

private:
    std::atomic<T> value_;
};

using StatCounter = Relaxed<uint64_t>;

enum SearchState {
    NormalState = 0,
    CheckmateState = 3,   // the side to move is mated
    StalemateState = 4,
    DrawState = 5,
    ResignState = 6
};

// Whether a state ends the game, indexed by state 0..6.
extern const int gameEndFlag[7];

// What the score of a result is: the value of the position, or only a bound on
// it (a pass that failed high or low, or a stopped pass whose finished moves
// show only that the position is worth at least so much).
enum ScoreBound { ExactScore = 0, LowerBoundScore = 1, UpperBoundScore = 2 };

constexpr int StatisticsPvLength = 64;
constexpr int StatisticsPvTextSize = 256;

struct Statistics {
    Relaxed<int> state;
    Relaxed<int> score;
    Relaxed<int> displayScore;
    Relaxed<int> belowBeta;
    Relaxed<int> multiPvIndex;
    Relaxed<int> scoreBound;            // ScoreBound of score
    Move pv[StatisticsPvLength];
    char pvText[StatisticsPvTextSize];
    Relaxed<int64_t> elapsed;           // centiseconds
    Relaxed<int> depth;
    StatCounter moveCount;
    StatCounter nodes;
    StatCounter quiescenceNodes;
    Relaxed<int> rootMoves;
    Relaxed<int> rootMovesLeft;
    Relaxed<int> tbProbes;
    Relaxed<int> tbHits;
    StatCounter futilityPrunes;
    StatCounter nullCutoffs;
    StatCounter razorings;              // nothing adds to it
    StatCounter checkExtensions;
    StatCounter recaptureExtensions;
    StatCounter threatExtensions;
    StatCounter pawnExtensions;
    StatCounter forcedExtensions;
    StatCounter hashHits;
    StatCounter hashInserts;
    StatCounter hashProbes;
    StatCounter hashReplaces;
    StatCounter hashInsertFails;
    StatCounter hashEntriesUsed;
    StatCounter splits;
    StatCounter polls;
    StatCounter threadUsage;
    Relaxed<int> gameEnd;

    Statistics();
    // Resets the outcome and every counter; displayScore, belowBeta and
    // multiPvIndex keep their values.
    void clear();
};

// Nodes per second (nodes * 100 / elapsed centiseconds); 0 before any time has passed.
uint64_t nodesPerSecond(const Statistics& s);
// Threads found working per poll; 0 when there was no poll.
double averageThreadUsage(const Statistics& s);
// The nearest integer to 100 * part / whole; 0 when whole is 0.
int roundedPercent(uint64_t part, uint64_t whole);
