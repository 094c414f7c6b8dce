// Time targets: the formulas, their fall-backs and the cap on nearly empty clocks.
#include <gtest/gtest.h>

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
        {0, 2, 150, 30, "below 100 x inc: nothing but the minimum"},
        {0, 3, 60000, 1800, "increment plus a fortieth"},
        {1, 0, 1000, 792, "one move to go"},
        {40, 0, 30000, 737, "forty moves to go"},
        {1, 0, 100000, 80000, "one move to go never takes more than the cap"},
        {0, 0, 10, 1, "nearly empty, sudden death: the least target, 1 cs"},
        {0, 1, 10, 5, "nearly empty with an increment: the minimum is capped"},
        {0, 0, 1, 1, "one centisecond left"},
        {0, 0, 0, 1, "an empty clock asks for the least possible"},
        {0, 0, -200, 1, "an overdrawn clock too"},
        {0, 5, 50, 30, "a large increment does not hide an empty clock"},
        {2, 0, 20, 6, "moves to go with a nearly empty clock: the clock shared among them"},
        // Sudden death on a clock of a few seconds: the least target shrinks with the clock.
        {0, 0, 300, 15, "3 s left: a twentieth, not 30 cs"},
        {0, 0, 200, 10, "2 s left: a twentieth"},
        {0, 0, 60, 3, "under a second: still a twentieth"},
        {0, 0, 599, 29, "just under 6 s"},
        {0, 0, 600, 30, "from 6 s on the usual minimum"},
        {40, 0, 300, 7, "40 moves in 3 s: the clock shared among the moves, not 30 cs"},
        {40, 0, 30000, 737, "moves to go on a real clock: the formula as before"},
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
        {40, 5, 0, 15000, 15000, 0, 78, 12000, "last move of the control: capped"},
        {0, 5, 0, 30000, 30000, 0, 0, 1027, "sudden death: base time"},
        {0, 5, 0, 30000, 90000, 0, 0, 771, "sudden death, far behind on the clock"},
        {0, 5, 0, 90000, 30000, 0, 0, 4658, "sudden death, far ahead on the clock"},
        {0, 0, 2, 5000, 5000, 0, 0, 300, "increment only, plenty left: 150 x inc"},
        {0, 0, 2, 400, 400, 0, 0, 160, "increment only, short: 80 x inc"},
        {0, 0, 2, 200, 200, 0, 0, 100, "increment only, very short: half the clock"},
        {0, 2, 5, 12000, 12000, 0, 0, 1110, "base and increment"},
        {0, 2, 5, 12000, 60000, 0, 0, 450, "base and increment, far behind: 90 x inc"},
        {0, 2, 12, 1000, 1000, 0, 0, 30, "less than 100 x inc left: only the minimum"},
        {0, 2, 12, 20, 20, 0, 0, 15, "the 50 x inc fall-back is capped"},
        {0, 0, 10, 20, 20, 0, 0, 15, "fall-back 50 x inc above the clock is capped"},
        {40, 5, 0, 20, 20, 0, 0, 1, "40 moves to go on 20 cs: the least target, not a quarter of the clock"},
        {0, 0, 0, 20, 20, 0, 0, 1, "sudden death, nearly empty: the least target, not a quarter"},
        {40, 5, 0, 0, 0, 0, 0, 1, "an empty clock"},
        // "level 0 0:03 0": 3 s sudden death must not spend 30 cs a move.
        {0, 0, 0, 300, 300, 0, 0, 15, "3 s sudden death: a twentieth of the clock"},
        {0, 0, 0, 120, 300, 0, 0, 6, "1.2 s left: a twentieth"},
        {0, 0, 0, 2000, 2000, 0, 0, 67, "20 s: five seconds kept back, the base time as before"},
        {40, 0, 0, 300, 300, 0, 0, 7, "40 moves in 3 s: the clock shared among the moves, not 30 cs"},
    };
    for (const WinboardCase& c : cases) {
        SCOPED_TRACE(c.why);
        historyEntries = c.history;
        EXPECT_EQ(calcWinboardTimeTarget(c.levelMoves, c.levelMinutes, c.increment, c.timeLeft, c.opponentTime,
                                         c.pondering, 0),
                  c.expected);
    }
}

// Whatever the clock situation, no target asks for more than the cap, and
// the cap always leaves part of the clock.
TEST_F(TimeTest, NoTargetAboveTheCap) {
    const int clocks[] = {-100, 0, 1, 2, 5, 10, 20, 29, 30, 31, 50, 99, 100, 101, 250, 400, 500, 501, 1000, 3000, 6000};
    for (int t : clocks) {
        const int cap = timeTargetCap(t);
        if (t > 1) {
            EXPECT_LT(cap, t) << t;
        }
        EXPECT_GE(cap, 1);
        for (int m : {0, 1, 2, 40})
            for (int i : {0, 1, 2, 10, 60})
                EXPECT_LE(calcTimeTarget(m, i, t, t, 0, 0), cap) << "uci m=" << m << " i=" << i << " t=" << t;
        for (int a : {0, 1, 40})
            for (int b : {0, 1, 5})
                for (int c : {0, 2, 30})
                    for (int f : {0, 1})
                        for (int history : {0, 78}) {
                            historyEntries = history;
                            for (int e : {0, t, 10 * t + 1000})
                                EXPECT_LE(calcWinboardTimeTarget(a, b, c, t, e, f, 0), cap)
                                    << "winboard a=" << a << " b=" << b << " c=" << c << " t=" << t << " e=" << e;
                        }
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
