// Clock sessions: an engine with almost nothing left moves at once, in both protocols and on one
// and four threads; hostile clock, level and rating numbers give sane play and no overflow (the
// sanitizer build turns an overflow into a failed session).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sessions/harness.h"

namespace {

using Clock = std::chrono::steady_clock;

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void quit(EngineProcess& e)
{
    e.writeLine("quit");
    auto status = e.waitExit(Wait);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << e.errorOutput();
}

// Five searches with 5 ms on the clock: each planned to move at once (a target of 0, where a
// 10,000-node first poll and a target in centiseconds once took 15-22 ms), and each answer within a
// second however loaded the machine.
void expectPromptAnswers(const std::vector<double>& times, const std::vector<int>& targets)
{
    ASSERT_FALSE(times.empty());
    for (double t : times)
        EXPECT_LT(t, 1000.0);
    for (int t : targets)
        EXPECT_EQ(t, 0);
}

// The time target the engine prints in trace mode for its next search ("-t"), in centiseconds; -1
// when the line does not come.
int tracedTarget(EngineProcess& e)
{
    const std::string key = "(debug) entering search, time_target = ";
    Lines got = e.readUntil([&](const std::string& l) { return startsWith(l, key); }, Wait);
    EXPECT_TRUE(got.found) << got.text();
    return got.found ? std::atoi(got.last().c_str() + key.size()) : -1;
}

TEST(ClockSessions, UciMovesAtOnceWithFiveMillisecondsLeft)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        EngineProcess e;
        ASSERT_TRUE(e.ok() && e.start({"-t"})) << e.error();
        e.writeLine("uci");
        ASSERT_TRUE(e.readUntil("uciok", Wait).found);
        e.writeLine("setoption name Threads value " + std::to_string(threads));
        e.writeLine("isready");
        ASSERT_TRUE(e.readUntil("readyok", Wait).found);
        std::vector<double> times;
        std::vector<int> targets;
        for (int i = 0; i < 5; ++i) {
            e.writeLine("position startpos moves e2e4 e7e5 g1f3 b8c6");
            const auto t0 = Clock::now();
            e.writeLine("go wtime 5 btime 5000 winc 0 binc 0");
            targets.push_back(tracedTarget(e));
            Lines got = e.readUntil("bestmove", Wait);
            times.push_back(msSince(t0));
            ASSERT_TRUE(got.found) << got.text();
            EXPECT_NE(got.last(), "bestmove 0000");
        }
        expectPromptAnswers(times, targets);
        quit(e);
    }
}

TEST(ClockSessions, XboardMovesAtOnceWithHalfACentisecondLeft)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        EngineProcess e;
        ASSERT_TRUE(e.ok() && e.start({"-c", std::to_string(threads), "-t"})) << e.error();
        e.writeLine("xboard");
        e.writeLine("protover 2");
        ASSERT_TRUE(e.readUntil([](const std::string& l) { return l.find("done=1") != std::string::npos; }, Wait).found);
        e.writeLine("accepted usermove");
        e.writeLine("level 0 0:05 0");
        std::vector<double> times;
        std::vector<int> targets;
        for (int i = 0; i < 5; ++i) {
            e.writeLine("new");
            e.writeLine("easy");
            e.writeLine("time 1");
            e.writeLine("otim 500");
            const auto t0 = Clock::now();
            e.writeLine(std::string("usermove ") + (i % 2 ? "d2d4" : "e2e4"));
            targets.push_back(tracedTarget(e));
            Lines got = e.readUntil([](const std::string& l) { return startsWith(l, "move "); }, Wait);
            times.push_back(msSince(t0));
            ASSERT_TRUE(got.found) << got.text();
        }
        expectPromptAnswers(times, targets);
        quit(e);
    }
}

// Started in xboard mode: a new game, without pondering.
void startEasyGame(EngineProcess& e)
{
    ASSERT_TRUE(e.ok() && e.start()) << e.error();
    e.writeLine("xboard");
    e.writeLine("protover 2");
    e.writeLine("new");
    e.writeLine("easy");
}

struct HostileCase {
    std::vector<std::string> lines;
    bool move;   // the last line asks for a move
    const char* why;
};

void hostileSession(const HostileCase& c)
{
    SCOPED_TRACE(c.why);
    EngineProcess e;
    ASSERT_NO_FATAL_FAILURE(startEasyGame(e));
    for (const auto& l : c.lines)
        e.writeLine(l);
    if (c.move) {
        // Some of these clocks are worth days of thinking: "?" asks for the move now.
        e.writeLine("?");
        Lines got = e.readUntil([](const std::string& l) { return startsWith(l, "move "); }, Wait);
        ASSERT_TRUE(got.found) << got.text() << e.errorOutput();
    }
    e.writeLine("ping 1");
    ASSERT_TRUE(e.readUntil("pong 1", Wait).found) << e.errorOutput();
    quit(e);
}

// Numbers no interface sends, each of which once ended in an overflow: the engine answers, moves
// and ends cleanly.
TEST(ClockSessions, HostileNumbersOverflowNothing)
{
    const HostileCase cases[] = {
        {{"rating -2147483648 0"}, false, "a rating difference beyond an int"},
        {{"time -2147483648", "e2e4"}, true, "the cap of an overdrawn clock"},
        {{"level 1 1 0", "time 2147483647", "e2e4"}, true, "the extra time of a clock of 2^31 cs"},
        {{"level 0 2147483647 2147483647", "time 2147483647", "otim -2147483648", "go"}, true,
         "a level and clocks at the ends of an int"},
        {{"level 2147483647 -2147483648 -2147483648", "time 100", "otim 100", "go"}, true,
         "a level at the other ends"},
    };
    for (const HostileCase& c : cases)
        hostileSession(c);
}

// The draw decision weighs the rating difference: a wild rating must not overflow it.
TEST(ClockSessions, DrawOfferAfterAWildRating)
{
    EngineProcess e;
    ASSERT_NO_FATAL_FAILURE(startEasyGame(e));
    e.writeLine("rating 0 100000000");
    e.writeLine("sd 2");
    e.writeLine("e2e4");
    ASSERT_TRUE(e.readUntil([](const std::string& l) { return startsWith(l, "move "); }, Wait).found);
    // After the move, so that the decision has a last score to weigh.
    e.writeLine("draw");
    e.writeLine("ping 1");
    ASSERT_TRUE(e.readUntil("pong 1", Wait).found) << e.errorOutput();
    quit(e);
}


struct StaleCase {
    bool uci;
    std::vector<std::string> before;   // an earlier game's control, then its end
    std::vector<std::string> control;  // the control of the game that counts
    int target;                        // its target in centiseconds, as a fresh engine has it
    const char* why;
};

// The target of the first search of a game under control, after the lines before it.
int targetAfter(const StaleCase& c, bool withBefore)
{
    EngineProcess e;
    EXPECT_TRUE(e.ok() && e.start({"-t"})) << e.error();
    if (c.uci) {
        e.writeLine("uci");
        e.writeLine("setoption name OwnBook value false");
    } else {
        e.writeLine("xboard");
        e.writeLine("protover 2");
        e.writeLine("new");
        e.writeLine("easy");
    }
    if (withBefore) {
        for (const std::string& l : c.before) e.writeLine(l);
        if (c.uci) {
            // The earlier search ran with its clock: ended at once, it leaves its fields behind.
            tracedTarget(e);
            e.writeLine("stop");
            EXPECT_TRUE(e.readUntil("bestmove", Wait).found);
            e.writeLine("ucinewgame");
        } else {
            e.writeLine("new");
            e.writeLine("easy");
        }
    }
    for (const std::string& l : c.control) e.writeLine(l);
    const int target = tracedTarget(e);
    if (!c.uci) e.writeLine("?");
    e.readUntil([&](const std::string& l) { return startsWith(l, c.uci ? "bestmove" : "move "); }, Wait);
    quit(e);
    return target;
}

// A clock field that a "go" or "level" leaves out, or writes in a form of its own (minutes:seconds,
// a fraction of a second), is the field as that line gives it: an engine that played an earlier game
// thinks as long as a fresh one.
TEST(ClockSessions, NoFieldOfAnEarlierClockStays)
{
    const std::string uciStart = "position startpos moves e2e4 e7e5 g1f3 b8c6";
    const StaleCase cases[] = {
        {true, {uciStart, "go wtime 60000 btime 60000 winc 1000 binc 1000"}, {uciStart, "go wtime 10000 btime 10000"},
         30, "no winc/binc: no increment (a fresh engine thinks 0.3 s, not 1.25 s)"},
        {true, {uciStart, "go wtime 60000 btime 60000 movestogo 2"}, {uciStart, "go wtime 10000 btime 10000"}, 30,
         "no movestogo: sudden death"},
        {true, {uciStart, "go wtime 60000 btime 60000 winc 1000 binc 1000"}, {uciStart, "go btime 10000 wtime 0"}, 0,
         "only an empty clock: at once"},
        {false, {"level 0 5 2"}, {"level 0 0:30 0", "time 1000", "otim 1000", "go"}, 30,
         "a base in minutes:seconds and no increment (not 3 s from the earlier 2 s increment)"},
        {false, {"level 0 5 0"}, {"level 0 0:10 0.5", "time 1000", "otim 1000", "go"}, 110,
         "an increment of half a second counts: 35 cs of base time + 45 + 30 of it"},
        {false, {"level 40 5 0"}, {"level 0 1 0", "time 6000", "otim 6000", "go"}, 177,
         "no moves per control after a control of 40: the base time, less for the opponent's lead"},
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.why);
        const int fresh = targetAfter(c, false);
        EXPECT_EQ(fresh, c.target);
        EXPECT_EQ(targetAfter(c, true), fresh);
    }
}

}  // namespace
