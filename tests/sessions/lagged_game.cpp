// A 10 s sudden-death game of the engine against itself, in each protocol, through a referee that
// delays every reply by 50 ms and charges it to the side that moved, as a GUI that animates the
// move does: no side loses on time, every move is legal, and the game ends or reaches its 70th move.
// A real-time test by nature: the referee keeps the clocks as the interface would, and asserts only
// what load does not change (the engine measures the delay it meets, load included, and plays to it).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/sessions/harness.h"
#include "tools/selfplay/referee.h"

namespace {

using Clock = std::chrono::steady_clock;
using engineLine::resultIn;
using engineLine::startsWith;
using engineLine::words;

constexpr int64_t GameMs = 10000;
constexpr int DelayMs = 50;
constexpr int MaxPlies = 140;

struct Side {
    std::unique_ptr<EngineProcess> p;
    int64_t clockMs = GameMs;
    int64_t leastMs = GameMs;
    bool started = false;
};

bool start(Side& s, bool uci)
{
    s.p = std::make_unique<EngineProcess>();
    if (!s.p->ok() || !s.p->start()) return false;
    if (uci) {
        s.p->writeLine("uci");
        s.p->writeLine("isready");
        return s.p->readUntil("readyok", Wait).found;
    }
    s.p->writeLine("xboard");
    s.p->writeLine("protover 2");
    if (!s.p->readUntil("feature done=1", Wait).found) return false;
    s.p->writeLine("accepted usermove");
    s.p->writeLine("new");
    s.p->writeLine("easy");
    s.p->writeLine("level 0 0:10 0");
    s.p->writeLine("ping 1");
    return s.p->readUntil("pong 1", Wait).found;
}

class LaggedGame : public ::testing::TestWithParam<bool> {};

TEST_P(LaggedGame, TenSecondsSuddenDeathWithoutATimeLoss)
{
    const bool uci = GetParam();
    Referee ref;
    ASSERT_TRUE(ref.ok());
    Side sides[2];
    ASSERT_TRUE(start(sides[0], uci) && start(sides[1], uci));
    std::string lastMove, ended;
    while (ended.empty() && int(ref.moves().size()) < MaxPlies) {
        if (ref.end() != GameEnd::None) {
            ended = gameEndText(ref.end());
            break;
        }
        const int who = ref.whiteToMove() ? 0 : 1;
        Side& s = sides[who];
        Side& other = sides[1 - who];
        Clock::time_point t0;
        Lines got;
        if (uci) {
            s.p->writeLine("position startpos moves " + ref.movesText());
            const std::string go = "go wtime " + std::to_string(sides[0].clockMs) + " btime " +
                                   std::to_string(sides[1].clockMs);
            t0 = Clock::now();
            s.p->writeLine(go);
            got = s.p->readUntil("bestmove", int(s.clockMs) + Wait);
        } else {
            s.p->writeLine("time " + std::to_string(s.clockMs / 10));
            s.p->writeLine("otim " + std::to_string(other.clockMs / 10));
            t0 = Clock::now();
            s.p->writeLine(s.started || who == 1 ? "usermove " + lastMove : "go");
            s.started = true;
            got = s.p->readUntil([](const std::string& l) { return startsWith(l, "move ") || !resultIn(l).empty(); },
                                 int(s.clockMs) + Wait);
        }
        // The pipe's delay, before the opponent hears of the move: on the mover's clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
        const int64_t used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        ASSERT_TRUE(got.found) << "no reply at ply " << ref.moves().size() << "\n" << got.text();
        s.clockMs -= used;
        s.leastMs = std::min(s.leastMs, s.clockMs);
        ASSERT_GT(s.clockMs, 0) << (who == 0 ? "White" : "Black") << " lost on time at ply " << ref.moves().size()
                                << " (" << used << " ms for the move): " << ref.movesText();
        if (!uci && !resultIn(got.last()).empty()) {
            ended = got.last();
            break;
        }
        const std::vector<std::string> w = words(got.last());
        ASSERT_GE(w.size(), 2u) << got.last();
        ASSERT_TRUE(ref.play(w[1])) << "illegal move " << w[1] << " after " << ref.movesText();
        lastMove = w[1];
    }
    if (ended.empty() && ref.end() != GameEnd::None) ended = gameEndText(ref.end());
    RecordProperty("plies", int(ref.moves().size()));
    RecordProperty("leastWhiteMs", int(sides[0].leastMs));
    RecordProperty("leastBlackMs", int(sides[1].leastMs));
    std::printf("%s: %zu plies, %s; least clock White %lld ms, Black %lld ms\n", uci ? "UCI" : "xboard",
                ref.moves().size(), ended.empty() ? "move limit" : ended.c_str(),
                static_cast<long long>(sides[0].leastMs), static_cast<long long>(sides[1].leastMs));
    for (Side& s : sides) {
        s.p->writeLine("quit");
        s.p->waitExit(Wait);
    }
}

INSTANTIATE_TEST_SUITE_P(E2e, LaggedGame, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "Uci" : "Xboard"); });

}  // namespace
