#include "search/timecontrol.h"

#include <algorithm>
#include <cstdlib>

#include "search/output.h"

Relaxed<int> pollInterval(InitialPollInterval);
int (*gameHistoryCountHook)() = nullptr;

int timeTargetCap(int timeLeft) {
    int reserve = std::max(timeLeft / 5, 5);
    return std::max(timeLeft - reserve, 1);
}

// The least target. 30 cs suits real clocks; a clock of a few seconds would lose a tenth of itself
// on every move and run out long before the control: with moves to go the least target is the
// clock shared among them (one spare), in sudden death without increment a twentieth of the clock.
static int64_t leastTarget(int64_t timeLeft, int64_t movesLeft, bool suddenDeathNoIncrement) {
    if (movesLeft > 0) return std::min<int64_t>(30, std::max<int64_t>(timeLeft / (movesLeft + 1), 1));
    if (!suddenDeathNoIncrement) return 30;
    return std::min<int64_t>(30, std::max<int64_t>(timeLeft / 20, 1));
}

int calcBaseTime(int minutes, int timeLeft, int pondering) {
    int t = timeLeft;
    int base = t / 40;
    if (pondering) base += (t / 40) / 4;
    if (static_cast<int64_t>(t) > 3000LL * minutes) base += static_cast<int>((t - 3000LL * minutes) / 50);
    return base;
}

int calcTimeTarget(int movesToGo, int increment, int timeLeft, int opponentTime, int pondering, int trace) {
    int64_t m = movesToGo, i = increment, t = timeLeft;
    int64_t x;
    if (m > 0) {
        x = (99 * t - 19800) / (100 * m);
    } else {
        x = 100 * i + t / 40;
        if (i > 0) {
            if (t < 400 * i) x /= 4;
            if (t < 200 * i) x /= 4;
            if (t < 100 * i) x = 0;
        }
    }
    x = std::max<int64_t>(x, leastTarget(t, m, m <= 0 && i <= 0));
    x = std::min<int64_t>(x, timeTargetCap(timeLeft));
    int result = static_cast<int>(x);
    if (trace) writeLinef("(debug) time_target = %d", result);
    return result;
}

int calcWinboardTimeTarget(int levelMoves, int levelMinutes, int increment, int timeLeft, int opponentTime,
                           int pondering, int trace) {
    const int64_t a = levelMoves, b = levelMinutes, c = increment, e = opponentTime;
    int64_t d = timeLeft;
    int64_t g;
    int64_t movesLeft = 0;
    if (c <= 0) {
        if (d > 500) d -= 500;   // five seconds kept back
        if (a != 0) {
            int historyCount = gameHistoryCountHook ? gameHistoryCountHook() : 0;
            int64_t fullMoves = historyCount / 2;
            int64_t h = a - (fullMoves % a);
            if (h <= 0) h = 1;
            movesLeft = h;
            if (h == 1 && d >= 100 * a * b) {
                if (trace) writeLine("(debug) applying xboard fix");
                d -= 100 * a * b;
            }
            g = (99 * d - 19800) / (100 * h);
            if (pondering) g += g * std::min<int64_t>(33, 3 * h) / 100;
            if (trace) writeLinef("(debug) time_target = %lld", static_cast<long long>(g));
        } else {
            g = calcBaseTime(static_cast<int>(b), static_cast<int>(d), pondering);
            int64_t s = std::min<int64_t>(9000, (b + c / 4) * 400);
            if (e > d + s && d > 3000)
                g -= std::min<int64_t>(g / 4, (e - d - s) / 10);
            else if (d > e + s)
                g += std::min<int64_t>(g / 4, (d - e - s) / 10);
        }
    } else if (b == 0) {
        if (d > 400 * c) g = 150 * c;
        else if (d > 250 * c) g = 125 * c;
        else if (d > 125 * c) g = 80 * c;
        else g = std::min<int64_t>(d / 2, 60 * c);
    } else {
        int64_t p = 100 * d / (6000 * b);
        int64_t surplus = std::max<int64_t>(d - 6000 * b, 0);
        g = calcBaseTime(static_cast<int>(b + c / 4), static_cast<int>(d), pondering) + surplus / 12;
        if (trace) writeLinef("(debug) zero inc time = %lld", static_cast<long long>(g));
        if (d < 100 * c)
            g = 0;
        else if (p <= 25)
            g += 75 * c;
        else
            g += 90 * c + 3 * c * p / 5;
        if (trace) writeLinef("(debug) time after inc adj = %lld", static_cast<long long>(g));
        if (std::llabs(d - e) > 4 * g && d > 3000) {
            int64_t bound = 100 * c + (c < b / 2 ? g / 4 : g / 6);
            if (e > d + 4 * g) {
                g -= std::min<int64_t>(bound, (e - d - 4 * g) / 20);
                if (g < 100 * c) g = 90 * c;
            } else if (d > e + 4 * g) {
                g += std::min<int64_t>(bound, (d - e - 4 * g) / 10);
            }
        }
        if (trace) writeLinef("(debug) after opp time adjust: %lld", static_cast<long long>(g));
    }
    g = std::max<int64_t>(g, leastTarget(d, movesLeft, a == 0 && c <= 0));
    if (g > d) {
        if (trace) writeLine("(debug) warning : time_target > time_left");
        g = (c != 0) ? 50 * c : d / 4;
    }
    // Whatever the formulas say, never ask for more than the clock can give.
    g = std::min<int64_t>(g, timeTargetCap(timeLeft));
    // 0 would read as "no target" to callers that turn it into the 30 cs minimum.
    return static_cast<int>(std::max<int64_t>(g, 1));
}

void updatePollInterval(int pondering, uint64_t nodes, int64_t elapsed) {
    if (elapsed <= 100) return;
    uint64_t interval = (pondering ? 200ULL : 500ULL) * nodes / (36ULL * static_cast<uint64_t>(elapsed));
    // A node rate too low to give an interval would poll at every node; keep at least one.
    if (interval < 1) interval = 1;
    if (interval > 0x7fffffffULL) interval = 0x7fffffffULL;
    pollInterval = static_cast<int>(interval);
}
