// Long stress of the engine on several threads behind its pipe (labelled slow): the positions of a
// long bishop ending, searched over and over at short and varying limits, stopped at random moments.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sessions/harness.h"

namespace {

// A game of four threads against one that ended in a segmentation fault of the four-thread side
// after these moves (its helpers started on searches their masters had not yet set up).
const char* const BishopEnding =
    "d2d4 d7d5 c2c4 d5c4 g1f3 g8f6 e2e3 e7e6 b1c3 b8c6 f1c4 a7a6 e1g1 f8e7 e3e4 e8g8 e4e5 f6d5 d1d3 b7b5 "
    "c4b3 d5b4 d3e4 c8b7 e4g4 g8h8 a2a3 c6a5 b3d1 b4d3 b2b4 a5c4 d1e2 d3c1 f1c1 f7f5 g4h3 g7g5 h3h6 g5g4 "
    "e2c4 b5c4 h6e6 g4f3 g2g3 a6a5 e6c4 a5b4 a3b4 a8a1 c1a1 f5f4 b4b5 f4g3 h2g3 d8d7 a1a7 d7h3 c4f1 h3f1 "
    "g1f1 f8a8 a7a8 b7a8 c3a4 e7d8 f1e1 h8g7 e1d2 g7g6 d2d3 h7h5 a4c5 a8d5 c5a6 g6f5 a6b4 d5e4 d3d2 h5h4 "
    "g3h4 d8h4 d2e1 f5e6 b4a6 e6d5 a6c7 d5d4 e5e6 h4d8 b5b6 d4c5 c7e8 e4c6 e8g7 c5d6 g7f5 d6e6 f5d4 e6d6 "
    "d4c6 d6c6 b6b7 d8a5 e1d1 c6b7 d1c2 b7c6 c2d3 c6d5 d3e3 d5e5 e3f3 e5f5 f3g3 a5e1 g3f3 e1b4 f3g3 b4e1 "
    "g3f3 e1d2 f3g3 d2g5 f2f4 g5f6 g3f2 f6c3 f2f3 c3b2 f3e2 b2h8 e2d3 h8f6 d3c4 f6b2 c4c5 b2c3 c5d6 c3b4 "
    "d6c6 b4c3 c6d7 c3d4 d7e7 d4c5 e7f7 c5a3 f7g8 a3b4 g8f7 b4a3 f7e8 f5f6 e8d7 f6f5 d7d8 a3c5 d8d7 c5a3 "
    "d7e8 a3d6 e8f7 d6c7 f7e7 c7a5 e7e8 a5c3 e8e7 c3d4 e7f8 d4h8 f8f7 h8c3 f7f8 c3a5 f8e7 a5c3 e7f8 c3d2 "
    "f8e8 d2e3 e8e7 e3c5 e7e8 c5d6 e8d8 d6b4 d8e8 b4e1 e8d7 e1f2 d7e8 f2h4 e8d7 f5f6 f4f5 h4g3 d7d8 g3f4 "
    "d8e8 f4h6 e8d8 h6e3 d8d7 e3d2 d7d8 d2e3 d8e8 e3c5 e8d7 c5e7 d7c6 e7d8 c6d7 d8e7 d7c7 e7b4 c7d7 b4c3 "
    "d7e8 c3e5 e8f8 e5g3 f8g8 g3d6 g8h7 d6e5 h7g8 e5f4 g8h7 f4e3 h7g8 e3c5 g8h7 c5d6";

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    return w;
}

std::string join(const std::vector<std::string>& w, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += (i ? " " : "") + w[i];
    return s;
}

// Searches per thread count: TOLVEX_STRESS_SEARCHES, else 1000.
int searchesPerRun() {
    const char* v = std::getenv("TOLVEX_STRESS_SEARCHES");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 1000;
}

}  // namespace

TEST(ParallelStress, TheBishopEndingOnManyThreadsAnswersEverySearch) {
    const std::vector<std::string> moves = words(BishopEnding);
    const int searches = searchesPerRun();
    for (int threads : {4, 8, 16, 2}) {
        std::mt19937 random(threads);
        EngineProcess p;
        ASSERT_TRUE(p.ok()) << p.error();
        ASSERT_TRUE(p.start());
        p.writeLine("uci");
        ASSERT_TRUE(p.readUntil("uciok", 10000).found);
        p.writeLine("setoption name Threads value " + std::to_string(threads));
        p.writeLine("setoption name Ponder value true");
        p.writeLine("isready");
        ASSERT_TRUE(p.readUntil("readyok", 10000).found);
        for (int i = 0; i < searches; ++i) {
            // The last forty positions of the game, the last one most often.
            const size_t back = random() % 3 == 0 ? 0 : random() % 40;
            if (random() % 10 == 0) p.writeLine("ucinewgame");
            p.writeLine("position startpos moves " + join(moves, moves.size() - back));
            const int ms = 20 << (random() % 7);   // 20 ms .. 1.28 s on the clock
            const std::string clock =
                "wtime " + std::to_string(ms) + " btime " + std::to_string(ms) + " winc 100 binc 100";
            switch (random() % 5) {
            case 0: p.writeLine("go " + clock); break;
            case 1: p.writeLine("go movetime " + std::to_string(1 + random() % 100)); break;
            case 2: p.writeLine("go depth " + std::to_string(8 + random() % 8)); break;
            case 3:
                p.writeLine("go infinite");
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
                p.writeLine("stop");
                break;
            default:
                p.writeLine("go ponder " + clock);
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 100));
                p.writeLine(random() % 2 ? "ponderhit" : "stop");
                break;
            }
            const Lines got = p.readUntil("bestmove ", 30000);
            ASSERT_TRUE(got.found) << threads << " threads, search " << i << ": no move"
                                   << (p.running() ? " (hangs)" : " (ended: " + p.errorOutput() + ")");
            ASSERT_GE(got.last().size(), 13u) << got.last();
        }
        p.writeLine("quit");
        const auto status = p.waitExit(20000);
        ASSERT_TRUE(status.has_value()) << threads << " threads: still running after quit";
        EXPECT_EQ(*status, 0);
    }
}
