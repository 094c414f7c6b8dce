// Time targets of timed searches from the clocks of both protocols, and the poll interval.
#include "search/timecontrol.h"

#include <algorithm>
#include <cstdlib>

#include "search/output.h"

Relaxed<int> pollInterval(InitialPollInterval);
int (*gameHistoryCountHook)() = nullptr;

namespace {

// The UCI target in milliseconds: the centisecond formula with its whole seconds of increment, worked
// on the clock and the increment as sent, so that 10 ms or 100 ms of increment are not lost.
int64_t uciFormulaMs(int64_t movesToGo, int64_t inc, int64_t t) {
    if (movesToGo > 0) return (99 * t - 198000) / (100 * movesToGo);
    int64_t x = inc + t / 40;
    if (inc > 0) {
        if (t < 4 * inc) x /= 4;
        if (t < 2 * inc) x /= 4;
        if (t < inc) x = 0;
    }
    return x;
}

// calcBaseTime with the base in seconds: beyond 30 cs for each second of the base a fiftieth more.
int64_t baseTimeCs(int64_t thresholdCs, int64_t t, int pondering) {
    int64_t base = t / 40;
    if (pondering) base += (t / 40) / 4;
    if (t > thresholdCs) base += (t - thresholdCs) / 50;
    return base;
}

// The Winboard target in centiseconds ("time" and "otim" come in centiseconds). The base of "level"
// comes in seconds (minutes:seconds) and its increment in milliseconds (seconds with a fraction):
// the formulas of whole minutes and seconds, worked exactly on those, so that a whole level gives
// the targets it always gave. movesLeft is set when a move count per control applies.
int64_t winboardFormulaCs(int64_t a, int64_t base, int64_t inc, int64_t d, int64_t e, int pondering, int trace,
                          int64_t& movesLeft) {
    a = std::clamp<int64_t>(a, -1000000, 1000000);
    base = std::clamp<int64_t>(base, -60000000, 60000000);
    inc = std::clamp<int64_t>(inc, -1000000000, 1000000000);
    const int64_t minutes = base / 60;
    int64_t g;
    movesLeft = 0;
    if (inc <= 0) {
        if (d > 500) d -= 500;   // five seconds kept back
        if (a != 0) {
            int historyCount = gameHistoryCountHook ? gameHistoryCountHook() : 0;
            int64_t fullMoves = historyCount / 2;
            int64_t h = a - (fullMoves % a);
            if (h <= 0) h = 1;
            movesLeft = h;
            if (h == 1 && d >= 100 * a * base / 60) {
                if (trace) writeLine("(debug) applying xboard fix");
                d -= 100 * a * base / 60;
            }
            g = (99 * d - 19800) / (100 * h);
            if (pondering) g += g * std::min<int64_t>(33, 3 * h) / 100;
            if (trace) writeLinef("(debug) time_target = %lld", static_cast<long long>(g));
        } else {
            g = baseTimeCs(50 * base, d, pondering);
            int64_t s = std::min<int64_t>(9000, 400 * base / 60);
            if (e > d + s && d > 3000)
                g -= std::min<int64_t>(g / 4, (e - d - s) / 10);
            else if (d > e + s)
                g += std::min<int64_t>(g / 4, (d - e - s) / 10);
        }
    } else if (base == 0) {
        // The clock above 400, 250 or 125 times the increment in seconds (as centiseconds).
        if (5 * d > 2 * inc) g = 3 * inc / 20;
        else if (4 * d > inc) g = inc / 8;
        else if (8 * d > inc) g = 2 * inc / 25;
        else g = std::min<int64_t>(d / 2, 3 * inc / 50);
    } else {
        int64_t p = d / base;
        int64_t surplus = std::max<int64_t>(d - 100 * base, 0);
        // The base grows by a quarter of the increment in whole minutes, as with whole seconds.
        g = baseTimeCs(50 * base + 3000 * (inc / 1000 / 4), d, pondering) + surplus / 12;
        if (trace) writeLinef("(debug) zero inc time = %lld", static_cast<long long>(g));
        if (10 * d < inc)
            g = 0;
        else if (p <= 25)
            g += 75 * inc / 1000;
        else
            g += 90 * inc / 1000 + 3 * inc * p / 5000;
        if (trace) writeLinef("(debug) time after inc adj = %lld", static_cast<long long>(g));
        if (std::llabs(d - e) > 4 * g && d > 3000) {
            int64_t bound = inc / 10 + (inc < 1000 * (minutes / 2) ? g / 4 : g / 6);
            if (e > d + 4 * g) {
                g -= std::min<int64_t>(bound, (e - d - 4 * g) / 20);
                if (10 * g < inc) g = 9 * inc / 100;
            } else if (d > e + 4 * g) {
                g += std::min<int64_t>(bound, (d - e - 4 * g) / 10);
            }
        }
        if (trace) writeLinef("(debug) after opp time adjust: %lld", static_cast<long long>(g));
    }
    // The 30 cs minimum is the least target of planMoveTime, which a short clock lowers.
    if (g > d) {
        if (trace) writeLine("(debug) warning : time_target > time_left");
        g = (inc != 0) ? inc / 20 : d / 4;
    }
    return g;
}

// Clocks beyond 24 days are taken as 24 days: no product below overflows, a clock in centiseconds fits an int.
int64_t sane(int64_t v) { return std::clamp<int64_t>(v, -(int64_t(1) << 31), int64_t(1) << 31); }

}  // namespace

int64_t clockReserveMs(int64_t ownMs) { return std::clamp<int64_t>(40 + ownMs / 25, 40, 100); }

int64_t suddenDeathMovesToCome(int64_t fullMoves) { return std::max<int64_t>(30, 80 - std::max<int64_t>(fullMoves, 0)); }

MoveTime planMoveTime(const MoveClock& clock, int64_t extraMs) {
    const int64_t t = sane(clock.ownMs);
    const int64_t reserve = clockReserveMs(t);
    const int64_t inc = std::max<int64_t>(sane(clock.incrementMs), 0);
    // In sudden death the interface's delay is paid on every move still to come: the clock keeps
    // that much beyond the plan, and the increment counts less the delay it pays for.
    const bool suddenDeath = clock.uci ? clock.movesToGo <= 0 : clock.levelMoves <= 0;
    const int64_t lag = suddenDeath ? std::clamp<int64_t>(clock.lagMs, 0, 1000) : 0;
    int64_t lagReserve = 0;
    if (lag > 0) {
        const int64_t fullMoves = (gameHistoryCountHook ? gameHistoryCountHook() : 0) / 2;
        lagReserve = std::max<int64_t>(lag - inc, 0) * suddenDeathMovesToCome(fullMoves);
    }
    const int64_t planned = std::max<int64_t>(t - lagReserve, 0);
    const int64_t plannedInc = std::max<int64_t>(inc - lag, 0);
    int64_t formula, movesLeft;
    if (clock.uci) {
        movesLeft = clock.movesToGo > 0 ? clock.movesToGo : 0;
        formula = uciFormulaMs(movesLeft, plannedInc, planned);
    } else {
        const int64_t base = 60 * std::clamp<int64_t>(clock.levelMinutes, -1000000, 1000000) + clock.levelSeconds;
        const int64_t opponent = std::max<int64_t>(sane(clock.opponentMs) - lagReserve, 0);
        formula = 10 * winboardFormulaCs(clock.levelMoves, base, lag > 0 ? plannedInc : sane(clock.incrementMs),
                                         planned / 10, opponent / 10, clock.pondering, clock.trace, movesLeft);
    }
    // The least target, 300 ms on a real clock; a short clock cannot pay that on every move: there it
    // is the usable clock shared among the moves to go, in sudden death a thirtieth of it.
    const int64_t usable = std::max<int64_t>(planned - reserve, 0);
    const int64_t least = std::min<int64_t>(300, usable / (movesLeft > 0 ? movesLeft + 1 : 30));
    // The most one move may take: a fifth of the clock (at least the reserve) stays. With nothing
    // beyond the reserve left the move comes at once.
    const int64_t cap = std::max<int64_t>(t - std::max(t / 5, reserve), 0);
    MoveTime plan;
    plan.targetMs = std::min(std::max(formula, least), cap);
    plan.latestMs = std::min(plan.targetMs + std::max<int64_t>(sane(extraMs), 0), cap);
    // Nor does extra time reach into what the delays of the moves to come will take.
    if (lagReserve > 0) plan.latestMs = std::min(plan.latestMs, std::max(usable, plan.targetMs));
    if (clock.trace && clock.uci) writeLinef("(debug) time_target = %lld", static_cast<long long>(plan.targetMs / 10));
    return plan;
}

int calcBaseTime(int minutes, int timeLeft, int pondering) {
    const int64_t base = baseTimeCs(3000LL * minutes, timeLeft, pondering);
    return static_cast<int>(std::clamp<int64_t>(base, INT32_MIN, INT32_MAX));
}

namespace {

// The rest of the clock as the centisecond entry points give it (the increment in seconds, the
// clocks in centiseconds), and the target in centiseconds.
int targetCentiseconds(MoveClock c, int increment, int timeLeft, int opponentTime, int pondering, int trace) {
    c.incrementMs = int64_t(increment) * 1000;
    c.ownMs = int64_t(timeLeft) * 10;
    c.opponentMs = int64_t(opponentTime) * 10;
    c.pondering = pondering;
    c.trace = trace;
    return static_cast<int>(planMoveTime(c, 0).targetMs / 10);
}

}  // namespace

int calcTimeTarget(int movesToGo, int increment, int timeLeft, int opponentTime, int pondering, int trace) {
    MoveClock c;
    c.uci = true;
    c.movesToGo = movesToGo;
    return targetCentiseconds(c, increment, timeLeft, opponentTime, pondering, trace);
}

int calcWinboardTimeTarget(int levelMoves, int levelMinutes, int increment, int timeLeft, int opponentTime,
                           int pondering, int trace) {
    MoveClock c;
    c.uci = false;
    c.levelMoves = levelMoves;
    c.levelMinutes = levelMinutes;
    return targetCentiseconds(c, increment, timeLeft, opponentTime, pondering, trace);
}

void updatePollInterval(int pondering, uint64_t nodes, int64_t elapsed) {
    if (elapsed <= 100) return;
    uint64_t interval = (pondering ? 200ULL : 500ULL) * nodes / (36ULL * static_cast<uint64_t>(elapsed));
    // A node rate too low to give an interval would poll at every node; keep at least one.
    if (interval < 1) interval = 1;
    if (interval > 0x7fffffffULL) interval = 0x7fffffffULL;
    pollInterval = static_cast<int>(interval);
}
