// The engine on several threads behind its pipes: stopping and quitting never hang.

#include <gtest/gtest.h>

#include "tests/sessions/harness.h"

namespace {

// Starts the engine in UCI mode with `threads` search threads and a position to think about.
void startThinking(EngineProcess& p, int threads) {
    ASSERT_TRUE(p.ok()) << p.error();
    ASSERT_TRUE(p.start());
    p.writeLine("uci");
    ASSERT_TRUE(p.readUntil("uciok", 10000).found);
    p.writeLine("setoption name Threads value " + std::to_string(threads));
    p.writeLine("isready");
    ASSERT_TRUE(p.readUntil("readyok", 10000).found);
    p.writeLine("position startpos moves e2e4 e7e5 g1f3 b8c6");
}

}  // namespace

TEST(ParallelSession, StopThenQuitEndsTheProgram) {
    for (int threads : {2, 4, 8}) {
        EngineProcess p;
        startThinking(p, threads);
        p.writeLine("go infinite");
        p.writeLine("stop");
        p.writeLine("quit");
        EXPECT_TRUE(p.readUntil("bestmove ", 20000).found) << threads << " threads";
        const auto status = p.waitExit(20000);
        ASSERT_TRUE(status.has_value()) << threads << " threads: still running after stop and quit";
        EXPECT_EQ(*status, 0);
    }
}

TEST(ParallelSession, QuitDuringADeepSearchAndAfterThreadChanges) {
    EngineProcess p;
    startThinking(p, 4);
    p.writeLine("go depth 8");
    ASSERT_TRUE(p.readUntil("bestmove", 60000).found);
    // Grow and shrink between searches, then quit while the helpers think.
    p.writeLine("setoption name Threads value 16");
    p.writeLine("setoption name Threads value 3");
    p.writeLine("isready");
    ASSERT_TRUE(p.readUntil("readyok", 10000).found);
    p.writeLine("go infinite");
    p.readLine(300);
    p.writeLine("quit");
    const auto status = p.waitExit(20000);
    ASSERT_TRUE(status.has_value()) << "still running after quit";
    EXPECT_EQ(*status, 0);
}
