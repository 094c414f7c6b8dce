// The delay an interface adds to every move, measured from the clocks it reports.
#include "driver/clocklag.h"

#include <algorithm>

ClockLag clockLag;

namespace {

// A clock that gained time (a new control, a clock set by hand) or lost far more than any interface
// delays a move says nothing about the delay; a little gain is the rounding of a clock in centiseconds.
constexpr int64_t LeastSample = -250, MostSample = 2000;
constexpr int64_t MostDelay = 1000;

}  // namespace

void ClockLag::planned(bool uci, int64_t ownMs, int64_t incrementMs, int plies, int64_t startTick)
{
    // One ply on (a search on the opponent's time) the next move is still to come.
    if (sent_.valid && sent_.uci == uci && plies == sent_.plies + 2) {
        const int64_t used = std::max<int64_t>(sent_.sentTick - sent_.startTick, 0);
        const int64_t sample = sent_.ownMs - used + sent_.incrementMs - ownMs;
        if (sample >= LeastSample && sample <= MostSample) {
            samples_[next_] = sample;
            next_ = (next_ + 1) % Samples;
            count_ = std::min(count_ + 1, Samples);
        }
        sent_.valid = false;
    } else if (sent_.valid && (sent_.uci != uci || plies != sent_.plies + 1)) {
        sent_.valid = false;
    }
    planned_.valid = true;
    planned_.uci = uci;
    planned_.ownMs = ownMs;
    planned_.incrementMs = incrementMs;
    planned_.plies = plies;
    planned_.startTick = startTick;
}

void ClockLag::moveSent(int64_t tick)
{
    if (!planned_.valid)
        return;
    sent_ = planned_;
    sent_.sentTick = tick;
    planned_.valid = false;
}

int64_t ClockLag::delayMs() const
{
    if (count_ == 0)
        return 0;
    // The second largest of the last moves: a delay that shows only on quick moves (an interface
    // that animates the move charges at least the animation, whatever the engine took) counts as
    // soon as it shows twice, and one stall of a loaded machine does not.
    int64_t first = samples_[0], second = samples_[0];
    for (int i = 1; i < count_; ++i) {
        if (samples_[i] > first) {
            second = first;
            first = samples_[i];
        } else if (i == 1 || samples_[i] > second) {
            second = samples_[i];
        }
    }
    return std::clamp<int64_t>(count_ == 1 ? first : second, 0, MostDelay);
}

void ClockLag::clear() { *this = ClockLag(); }
