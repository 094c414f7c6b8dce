// The delay an interface adds to every move, measured from the clocks it reports: games of moves
// with the engine's own time and the clock the interface then shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "driver/clocklag.h"

namespace {

// One move of the engine: the clock the interface reported for it, the increment, the game's length
// when it was planned, and how long the engine took.
struct Move {
    int64_t ownMs, incrementMs;
    int plies;
    int64_t usedMs;
    bool uci = true;
};

int64_t delayAfter(const std::vector<Move>& moves)
{
    ClockLag lag;
    int64_t tick = 1000;
    for (const Move& m : moves) {
        lag.planned(m.uci, m.ownMs, m.incrementMs, m.plies, tick);
        tick += m.usedMs;
        lag.moveSent(tick);
        tick += 500;   // the opponent's time
    }
    return lag.delayMs();
}

// A sudden-death game in which every move costs usedMs + delay on the interface's clock.
std::vector<Move> game(int64_t start, int64_t inc, int64_t used, int64_t delay, int moves, int firstPly = 0)
{
    std::vector<Move> out;
    int64_t own = start;
    for (int i = 0; i < moves; ++i) {
        out.push_back({own, inc, firstPly + 2 * i, used});
        own += inc - used - delay;
    }
    return out;
}

TEST(ClockLag, IsWhatTheInterfaceChargesBeyondTheEnginesTime)
{
    struct Case {
        std::vector<Move> moves;
        int64_t delay;
        const char* why;
    };
    std::vector<Move> newGame = game(10000, 0, 200, 80, 4);
    for (const Move& m : game(10000, 0, 200, 80, 4)) newGame.push_back(m);   // back to ply 0
    std::vector<Move> mixed = game(10000, 0, 100, 100, 8);
    for (const Move& m : game(mixed.back().ownMs - 200, 0, 100, 20, 9, mixed.back().plies + 2)) mixed.push_back(m);
    std::vector<Move> control = game(10000, 0, 100, 60, 4);
    control.push_back({60000, 0, control.back().plies + 2, 100});   // a new control on the clock
    std::vector<Move> otherProtocol = game(10000, 0, 100, 60, 2);
    otherProtocol.push_back({otherProtocol.back().ownMs - 160, 0, otherProtocol.back().plies + 2, 100, false});
    std::vector<Move> spike = game(10000, 0, 100, 80, 8);
    spike[4].ownMs -= 1500;   // one stall of 1.5 s: the clocks from there on are that much lower
    for (size_t i = 5; i < spike.size(); ++i) spike[i].ownMs -= 1500;
    // An interface that charges at least 75 ms a move (it animates the move meanwhile): slow moves
    // show nothing, quick ones the rest of the 75 ms.
    std::vector<Move> animated;
    int64_t clock = 10000;
    for (int i = 0; i < 8; ++i) {
        const int64_t used = i < 5 ? 300 : 10;
        animated.push_back({clock, 0, 2 * i, used});
        clock -= std::max<int64_t>(used, 75);
    }
    const Case cases[] = {
        {{}, 0, "nothing measured yet"},
        {game(10000, 0, 300, 0, 1), 0, "one move: nothing to compare"},
        {game(10000, 0, 300, 80, 6), 80, "80 ms on every move"},
        {game(60000, 1000, 300, 80, 6), 80, "the increment is the interface's, not a delay"},
        {game(10000, 0, 50, 0, 6), 0, "an exact interface"},
        {game(10000, 0, 50, -30, 6), 0, "a clock that gains a little (its rounding): no delay below 0"},
        {game(10000, 0, 300, -300, 6), 0, "a clock that never runs (a fixed time sent with every move)"},
        {newGame, 80, "a new game measures from its second move"},
        {mixed, 20, "the last eight moves count"},
        {control, 60, "a clock that gained a new control is no measurement"},
        {otherProtocol, 60, "a move in another protocol is no measurement"},
        {game(10000, 0, 100, 5000, 3), 0, "more than 2 s: no delay, another clock"},
        {spike, 80, "one stall among the moves does not count"},
        {animated, 65, "a least charge shows on quick moves"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(delayAfter(c.moves), c.delay) << c.why;
}

// A search on the opponent's time is planned one ply on: the move after it still measures the delay.
TEST(ClockLag, APonderPlanBetweenTwoMovesKeepsTheMeasurement)
{
    ClockLag lag;
    lag.planned(false, 10000, 0, 10, 1000);
    lag.moveSent(1300);
    lag.planned(false, 10000, 0, 11, 1400);   // pondering on the predicted reply
    lag.planned(false, 9610, 0, 12, 2000);    // the reply came: 300 ms used, 90 ms of delay
    EXPECT_EQ(lag.delayMs(), 90);
    lag.clear();
    EXPECT_EQ(lag.delayMs(), 0);
}

}  // namespace
