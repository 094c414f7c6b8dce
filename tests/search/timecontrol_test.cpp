// Time targets: the formulas, their fall-backs, and the least target, the cap and the reserve of short
// clocks in milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "search/timecontrol.h"

namespace {

int historyEntries = 0;
int gameHistoryCount() { return historyEntries; }

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        gameHistoryCountHook = gameHistoryCount;
        historyEntries = 0;
    }
    void TearDown() override { gameHistoryCountHook = nullptr; }
};

// The centisecond targets of real clocks, as the formulas give them.
TEST_F(TimeTest, UciTargets) {
    struct UciCase {
        int movesToGo, increment, timeLeft, expected;
        const char* why;
    };
    const UciCase cases[] = {
        {0, 0, 6000, 150, "a fortieth of the clock"},
        {0, 0, 1000, 30, "the 30 cs minimum"},
        {0, 2, 500, 53, "below 400 x inc: quartered once (212 / 4)"},
        {0, 10, 1900, 65, "below 200 x inc: quartered twice"},
        {0, 3, 60000, 1800, "increment plus a fortieth"},
        {1, 0, 1000, 792, "one move to go"},
        {40, 0, 30000, 737, "forty moves to go"},
        {1, 0, 100000, 80000, "one move to go never takes more than four fifths of the clock"},
        {0, 0, 0, 0, "an empty clock: the move at once"},
        {0, 0, -200, 0, "an overdrawn clock too"},
    };
    for (const UciCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(calcTimeTarget(c.movesToGo, c.increment, c.timeLeft, 0, 0, 0), c.expected);
    }
}

TEST_F(TimeTest, WinboardTargets) {
    struct WinboardCase {
        int levelMoves, levelMinutes, increment, timeLeft, opponentTime, pondering, history, expected;
        const char* why;
    };
    const WinboardCase cases[] = {
        {40, 5, 0, 30000, 30000, 0, 0, 725, "40 moves in 5 minutes at move 1"},
        {40, 5, 0, 30000, 30000, 1, 0, 964, "the same while pondering gets a third more"},
        {40, 5, 0, 30500, 30000, 0, 78, 9702, "last move of the control with the next control on the clock"},
        {40, 5, 0, 15000, 15000, 0, 78, 12000, "last move of the control: four fifths of the clock at most"},
        {0, 5, 0, 30000, 30000, 0, 0, 1027, "sudden death: base time"},
        {0, 5, 0, 30000, 90000, 0, 0, 771, "sudden death, far behind on the clock"},
        {0, 5, 0, 90000, 30000, 0, 0, 4658, "sudden death, far ahead on the clock"},
        {0, 0, 2, 5000, 5000, 0, 0, 300, "increment only, plenty left: 150 x inc"},
        {0, 0, 2, 400, 400, 0, 0, 160, "increment only, short: 80 x inc"},
        {0, 0, 2, 200, 200, 0, 0, 100, "increment only, very short: half the clock"},
        {0, 2, 5, 12000, 12000, 0, 0, 1110, "base and increment"},
        {0, 2, 5, 12000, 60000, 0, 0, 450, "base and increment, far behind: 90 x inc"},
        {0, 2, 12, 1000, 1000, 0, 0, 30, "less than 100 x inc left: only the minimum"},
        {0, 0, 0, 2000, 2000, 0, 0, 67, "20 s: five seconds kept back, the base time as before"},
        {40, 5, 0, 0, 0, 0, 0, 0, "an empty clock"},
    };
    for (const WinboardCase& c : cases) {
        SCOPED_TRACE(c.why);
        historyEntries = c.history;
        EXPECT_EQ(calcWinboardTimeTarget(c.levelMoves, c.levelMinutes, c.increment, c.timeLeft, c.opponentTime,
                                         c.pondering, 0),
                  c.expected);
    }
}

// The clocks of fast games that ran out, in milliseconds: own clock, increment, moves to go and
// protocol give the target and the latest stop. The reserve is 40 ms + 1/25 of the clock, at most
// 100 ms; the cap leaves a fifth of the clock or the reserve, whichever is more; the least target is
// a thirtieth of the clock beyond the reserve (the clock beyond it shared among the moves to go),
// 300 ms at most.
TEST_F(TimeTest, ShortClocksInMilliseconds) {
    struct Case {
        bool uci;
        int64_t own, inc;
        int movesToGo;
        int levelMoves, levelMinutes;
        int64_t extra, target, latest;
        const char* why;
    };
    const Case cases[] = {
        // 1 s + 10 ms: the increment counts, the clock settles near the reserve plus an increment.
        {true, 1000, 10, -1, 0, 0, 0, 35, 35, "1 s + 10 ms at the start: 10 + 1000/40"},
        {true, 400, 10, -1, 0, 0, 0, 20, 20, "400 ms left: 10 + 10"},
        {true, 100, 10, -1, 0, 0, 0, 12, 12, "100 ms left: 10 + 2"},
        {true, 50, 10, -1, 0, 0, 0, 8, 8, "50 ms left: the reserve of 42 ms caps it below the increment"},
        {true, 38, 10, -1, 0, 0, 0, 0, 0, "below 4 x inc and inside the reserve: at once"},
        {true, 5, 10, -1, 0, 0, 0, 0, 0, "5 ms left: at once"},
        {true, 1, 0, -1, 0, 0, 0, 0, 0, "1 ms left in sudden death: at once"},
        // 3 s sudden death: a thirtieth of the clock beyond the reserve, not 30 cs.
        {true, 3000, 0, -1, 0, 0, 0, 96, 96, "3 s: (3000 - 100) / 30"},
        {true, 300, 0, -1, 0, 0, 0, 8, 8, "300 ms left: (300 - 52) / 30"},
        {true, 100, 0, -1, 0, 0, 0, 2, 2, "100 ms left: a fortieth, above (100 - 44) / 30"},
        {true, 3000, 0, 40, 0, 0, 0, 70, 70, "40 moves in 3 s: the clock beyond the reserve over 41"},
        {true, 500, 0, 1, 0, 0, 0, 220, 220, "one move to go on 500 ms: half of what lies beyond the 60 ms reserve"},
        // 10 s + 0.1 s plays as before, with its increment counted.
        {true, 10000, 100, -1, 0, 0, 0, 350, 350, "10 s + 100 ms: 100 + 10000/40"},
        {true, 2000, 100, -1, 0, 0, 0, 150, 150, "2 s left: the formula, no 300 ms minimum"},
        {true, 20000, 100, -1, 0, 0, 1000, 600, 1600, "the extra time moves the latest stop"},
        {true, 2000, 100, -1, 0, 0, 3000, 150, 1600, "extra time no further than the cap"},
        {true, 60000, 0, -1, 0, 0, 0, 1500, 1500, "a minute: a fortieth"},
        // xboard: "time" in centiseconds, "level" in minutes and seconds.
        {false, 3000, 0, -1, 0, 0, 0, 130, 130, "level 0 0 0 with 3 s left: base time 13 cs, not 30 cs"},
        {false, 300, 0, -1, 0, 0, 0, 8, 8, "300 ms left: no base time, the least target (300 - 52) / 30"},
        {false, 50, 0, -1, 0, 0, 0, 0, 0, "50 ms left: at once"},
        {false, 3000, 0, -1, 40, 0, 0, 70, 70, "40 moves in 3 s: the clock beyond the reserve over 41"},
        {false, 60000, 1000, -1, 0, 1, 0, 3600, 3600, "level 0 1 1: base time and increment as in centiseconds"},
        {false, 2000, 2000, -1, 0, 0, 0, 1000, 1000, "increment above the clock: half of it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MoveClock clock;
        clock.uci = c.uci;
        clock.ownMs = clock.opponentMs = c.own;
        clock.incrementMs = c.inc;
        clock.movesToGo = c.movesToGo;
        clock.levelMoves = c.levelMoves;
        clock.levelMinutes = c.levelMinutes;
        const MoveTime t = planMoveTime(clock, c.extra);
        EXPECT_EQ(t.targetMs, c.target);
        EXPECT_EQ(t.latestMs, c.latest);
    }
}

// Xboard levels with a base in minutes:seconds and increments with fractions of a second, in
// milliseconds; a whole level written in seconds gives the target of its minutes.
TEST_F(TimeTest, LevelSecondsAndFractionalIncrements) {
    struct Case {
        int64_t own, inc;
        int minutes, seconds;
        int64_t target;
        const char* why;
    };
    const Case cases[] = {
        {10000, 0, 0, 30, 300, "level 0 0:30 0 on 10 s: base time 12 cs, the least target 300 ms"},
        {10000, 2000, 0, 0, 3000, "level 0 0 2 on 10 s: 150 x inc (what a stale increment gave)"},
        {10000, 500, 0, 10, 1100, "level 0 0:10 0.5: 35 cs base time + 45 + 30 of the increment"},
        {10000, 0, 0, 10, 300, "level 0 0:10 0: the least target"},
        {60000, 1000, 1, 0, 3600, "level 0 1 1: as with whole numbers"},
        {60000, 1000, 0, 60, 3600, "level 0 0:60 1: the same"},
        {600000, 500, 0, 0, 750, "level 0 0 0.5 on 10 min: 150 x 0.5 s"},
        {1000, 10, 0, 1, 30, "level 0 0:01 0.01 on 1 s: 3 cs, as the least target (1000 - 80) / 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MoveClock clock;
        clock.uci = false;
        clock.ownMs = clock.opponentMs = c.own;
        clock.incrementMs = c.inc;
        clock.levelMinutes = c.minutes;
        clock.levelSeconds = c.seconds;
        EXPECT_EQ(planMoveTime(clock, 0).targetMs, c.target);
    }
}

// The interface's delay on every move: in sudden death the clock keeps it for each move still to
// come (80 less the moves played, at least 30), the increment counts less the delay; with a
// number of moves to go, or no delay measured, the plan is the one without.
TEST_F(TimeTest, SuddenDeathKeepsTheDelayOfTheMovesToCome) {
    struct Case {
        bool uci;
        int64_t own, inc, lag;
        int movesToGo, levelMoves, levelSeconds, history;
        int64_t target;
        const char* why;
    };
    const Case cases[] = {
        {true, 10000, 0, 0, -1, 0, 0, 0, 300, "10 s, no delay: the least target"},
        {true, 10000, 0, 80, -1, 0, 0, 0, 116, "80 ms a move: 6.4 s kept, (3600 - 100) / 30"},
        {true, 10000, 0, 80, -1, 0, 0, 100, 250, "at move 50: 30 moves of it, (7600 - 100) / 30"},
        {true, 2000, 0, 80, -1, 0, 0, 120, 0, "2 s at move 60: the delay of the moves to come takes all: at once"},
        {true, 60000, 1000, 80, -1, 0, 0, 0, 2420, "an increment pays the delay: 920 + 60000 / 40"},
        {true, 60000, 1000, 0, -1, 0, 0, 0, 2500, "the same without a delay"},
        {true, 3000, 0, 80, 40, 0, 0, 0, 70, "40 moves to go: not sudden death, the plan without"},
        {false, 10000, 0, 80, -1, 0, 10, 0, 116, "xboard level 0 0:10 0: the same reserve"},
        {false, 10000, 0, 80, -1, 40, 10, 0, 241, "xboard 40 moves in 10 s: the plan without, 9900 / 41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        historyEntries = c.history;
        MoveClock clock;
        clock.uci = c.uci;
        clock.ownMs = clock.opponentMs = c.own;
        clock.incrementMs = c.inc;
        clock.movesToGo = c.movesToGo;
        clock.levelMoves = c.levelMoves;
        clock.levelSeconds = c.levelSeconds;
        clock.lagMs = c.lag;
        const MoveTime t = planMoveTime(clock, 1000);
        EXPECT_EQ(t.targetMs, c.target);
        // The extra time stops short of the delays kept for the moves to come.
        if (c.movesToGo < 0 && c.levelMoves == 0) {
            const int64_t kept = std::max<int64_t>(c.lag - c.inc, 0) * suddenDeathMovesToCome(c.history / 2);
            EXPECT_LE(t.latestMs, std::max<int64_t>(c.own - kept, t.targetMs));
        }
    }
}

// A whole 10 s sudden-death game, played out on the plans: each move costs its target, 5 ms of
// stopping and the interface's delay. With the delay measured the clock lasts 80 moves at every
// delay up to 90 ms; planned without it, it ran out by move 60 at 70 ms.
TEST_F(TimeTest, ATenSecondGameOutlastsTheDelay) {
    auto movesPlayed = [](int64_t lag, int64_t measured, bool uci) {
        int64_t own = 10000;
        for (int move = 0; move < 200; ++move) {
            historyEntries = 2 * move;
            MoveClock clock;
            clock.uci = uci;
            clock.ownMs = clock.opponentMs = own;
            clock.lagMs = measured;
            own -= planMoveTime(clock, 0).targetMs + 5 + lag;
            if (own <= 0) return move;
        }
        return 200;
    };
    for (bool uci : {true, false})
        for (int64_t lag : {10, 30, 50, 70, 90}) {
            EXPECT_GE(movesPlayed(lag, lag, uci), 80) << "uci " << uci << ", " << lag << " ms a move";
            EXPECT_GE(movesPlayed(lag, lag + 20, uci), 80) << "measured too high, uci " << uci << ", " << lag;
        }
    EXPECT_LT(movesPlayed(70, 0, true), 60);
}

// Whatever the clock, from hostile values to real ones, the latest stop leaves the reserve on the clock
// and the target comes no later.
TEST_F(TimeTest, NoPlanPassesTheCap) {
    const int64_t clocks[] = {INT64_MIN, -2147483648LL * 10, -1000, 0, 1, 5, 20, 40, 41, 60, 100, 300, 500, 1000,
                              3000, 10000, 60000, 2147483647LL * 10, INT64_MAX};
    for (int64_t t : clocks)
        for (bool uci : {true, false})
            for (int m : {-1, 0, 1, 2, 40})
                for (int64_t inc : {int64_t(0), int64_t(10), int64_t(1000), int64_t(60000), INT64_MAX})
                    for (int b : {0, 1, 5, 2147483647})
                        for (int64_t extra : {int64_t(0), int64_t(1000), INT64_MAX}) {
                            historyEntries = 78;
                            MoveClock clock;
                            clock.uci = uci;
                            clock.ownMs = t;
                            clock.opponentMs = ~t;   // the other end of the range
                            clock.incrementMs = inc;
                            clock.movesToGo = m;
                            clock.levelMoves = m < 0 ? 2147483647 : m;
                            clock.levelMinutes = b;
                            const MoveTime p = planMoveTime(clock, extra);
                            const int64_t own = std::clamp<int64_t>(t, -(int64_t(1) << 31), int64_t(1) << 31);
                            EXPECT_GE(p.targetMs, 0);
                            EXPECT_LE(p.targetMs, p.latestMs);
                            EXPECT_LE(p.latestMs, std::max<int64_t>(own - clockReserveMs(own), 0))
                                << "uci " << uci << " t " << t << " m " << m << " inc " << inc << " b " << b;
                        }
}

TEST_F(TimeTest, BaseTimeAndPollInterval) {
    EXPECT_EQ(calcBaseTime(5, 30000, 0), 1050);
    EXPECT_EQ(calcBaseTime(5, 30000, 1), 1237);
    EXPECT_EQ(calcBaseTime(5, 20000, 0), 600);
    EXPECT_EQ(calcBaseTime(0, 0, 1), 0);

    struct PollCase {
        int pondering;
        uint64_t nodes;
        int64_t elapsed;
        int expected;
    };
    const PollCase cases[] = {
        {0, 1440000, 200, 100000}, {1, 1440000, 200, 40000},
        {0, 5000000, 100, -1},   // not yet more than 100 cs: unchanged
        {0, 10, 1000, 1},        // a crawling search still polls, at every node
    };
    for (const PollCase& c : cases) {
        pollInterval = 777;
        updatePollInterval(c.pondering, c.nodes, c.elapsed);
        EXPECT_EQ(pollInterval.load(), c.expected < 0 ? 777 : c.expected) << c.nodes << " in " << c.elapsed;
    }
    pollInterval = InitialPollInterval;
}

}  // namespace
