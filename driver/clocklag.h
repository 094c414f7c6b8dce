// The delay an interface adds to every move beyond the engine's own time, measured from the clocks
// it reports.
#pragma once

#include <cstdint>

// A move's delay is the engine's clock at the start of the move, less the time the engine took to
// answer, plus the increment, against the clock the interface reports for the next move: the pipe,
// the interface's own work (xboard animates every move) and its clock's rounding. The estimate is
// the second largest of the last few moves.
class ClockLag {
public:
    static constexpr int Samples = 8;

    // A timed search is planned: ownMs and incrementMs as the interface gave them, plies the game's
    // length so far, startTick (ms) where this move's clock began. Measures the move sent before,
    // when this is the engine's next move of the same game.
    void planned(bool uci, int64_t ownMs, int64_t incrementMs, int plies, int64_t startTick);
    // The planned search's move went out at tick (ms).
    void moveSent(int64_t tick);
    // The delay of a move in ms, 0 until one has been measured.
    int64_t delayMs() const;
    void clear();

private:
    struct Record {
        bool valid = false;
        bool uci = false;
        int64_t ownMs = 0, incrementMs = 0, startTick = 0, sentTick = 0;
        int plies = 0;
    };
    Record planned_, sent_;
    int64_t samples_[Samples] = {};
    int count_ = 0, next_ = 0;
};

extern ClockLag clockLag;
