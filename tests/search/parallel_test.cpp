// Whole searches on several threads, thread-count changes and shutdown.

#include <atomic>
#include <string>
#include <thread>
#include <tuple>

#include "parallel_fixture.h"

bool defenderLosesWithin(Board& b, int plies);

namespace {

struct MateCase {
    const char* fen;
    int mateIn;
};

// The positions of the one-thread mate suite.
const MateCase mateCases[] = {
    {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 1},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 1", 1},
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
    {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2},
    {"6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", 1},
    {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 2},
    {"k7/8/8/3K4/8/8/8/1Q6 w - - 0 1", 2},
    {"2k5/8/2K5/8/8/8/8/3R4 w - - 0 1", 2},
    {"2k5/8/8/2K5/8/8/8/7R w - - 0 1", 3},
    {"3k4/8/8/3K4/8/8/8/R7 w - - 0 1", 3},
    {"7k/8/5K2/8/8/8/8/R7 w - - 0 1", 2},
};

// Middle games and endings with plenty of moves to share out.
const char* const busyPositions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 13",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
};

class ParallelMateTest : public ParallelTest, public ::testing::WithParamInterface<std::tuple<int, MateCase>> {};

// After a search every helper has left its split points and no search keeps one open.
void expectNothingOpen(ThreadPool& pool) {
    waitUntilHelpersIdle(pool);
    for (int i = 0; i < pool.count; ++i) {
        Search* s = pool.slots[i]->search;
        EXPECT_EQ(s->nextSplitPoint, &s->splitPoints[0]) << "thread " << i;
        for (const SplitPoint& sp : s->splitPoints) EXPECT_EQ(sp.count, 0) << "thread " << i;
    }
}

}  // namespace

TEST_P(ParallelMateTest, FindsTheMateOfTheOneThreadSuite) {
    const int threads = std::get<0>(GetParam());
    const MateCase& c = std::get<1>(GetParam());
    start(threads);
    ASSERT_EQ(pool().count, threads);
    // Small mate searches would never reach the normal split depths.
    lowerSplitDepth(24);
    const Board b = boardFromFen(c.fen);
    const int plies = 2 * c.mateIn - 1;

    const Move m = searchDepth(b, 2 * c.mateIn + 1);
    ASSERT_TRUE(isLegalIn(b, m)) << coordinates(m);
    EXPECT_EQ(stats.displayScore, Mate - plies) << coordinates(m);
    Board after = b;
    after.doMove(legalMove(after, m));
    if (c.mateIn == 1)
        EXPECT_TRUE(isCheckmated(after)) << coordinates(m);
    else
        EXPECT_TRUE(defenderLosesWithin(after, plies - 1)) << coordinates(m);

    Board line = b;
    for (int i = 0; i < StatisticsPvLength && !stats.pv[i].isNull(); ++i) {
        const Move lm = legalMove(line, stats.pv[i]);
        ASSERT_FALSE(lm.isNull()) << "illegal move " << i << " in the line " << stats.pvText;
        line.doMove(lm);
    }
    expectNothingOpen(pool());
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelMateTest,
                         ::testing::Combine(::testing::Values(2, 4, 8), ::testing::ValuesIn(mateCases)));

TEST_F(ParallelTest, BusyPositionsSplitAndGiveLegalMovesWithLegalLines) {
    for (int threads : {2, 4, 8}) {
        start(threads);
        lowerSplitDepth(24);
        uint64_t splits = 0;
        for (const char* fen : busyPositions) {
            const Board b = boardFromFen(fen);
            const Move m = searchDepth(b, 6);
            ASSERT_TRUE(isLegalIn(b, m)) << threads << " threads: " << coordinates(m) << " in " << fen;
            Board line = b;
            for (int i = 0; i < StatisticsPvLength && !stats.pv[i].isNull(); ++i) {
                const Move lm = legalMove(line, stats.pv[i]);
                ASSERT_FALSE(lm.isNull()) << "move " << i << " of " << stats.pvText << " in " << fen;
                line.doMove(lm);
            }
            EXPECT_GT(stats.nodes, 0u);
            splits += stats.splits;
            expectNothingOpen(pool());
            // The root search's board and node pointer are where they started.
            EXPECT_EQ(root().board.hash, b.hash);
            EXPECT_EQ(root().currentNode(), &root().nodeStack[0]);
        }
        EXPECT_GT(splits, 0u) << threads << " threads never split";
        controller.reset();
    }
}

TEST_F(ParallelTest, HangingQueenIsTakenOnEveryThreadCount) {
    const Board b = boardFromFen("r1b1kbnr/pppp1ppp/2n5/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1");
    for (int threads : {1, 2, 4, 8}) {
        start(threads);
        lowerSplitDepth(24);
        const Move m = searchDepth(b, 5);
        EXPECT_EQ(coordinates(m), "f3h4") << threads << " threads";
        controller.reset();
    }
}

TEST_F(ParallelTest, ConfiguredCountAboveThePoolDoesNotWaitForAnybody) {
    // The option says eight threads, the pool has one: nobody is enlisted, nobody is waited for.
    start(1);
    options.search.ncpus = 8;
    lowerSplitDepth(24);
    const Board b = boardFromFen(busyPositions[0]);
    const Move m = searchDepth(b, 6);
    EXPECT_TRUE(isLegalIn(b, m));
    EXPECT_EQ(stats.splits, 0u);
}

TEST_F(ParallelTest, ThreadCountReachesTheAskedCountInOneCall) {
    struct Case {
        int from, asked, expected;
    };
    const Case cases[] = {
        {1, 4, 4}, {1, 16, 16}, {4, 1, 1}, {16, 2, 2}, {2, 0, 2}, {2, -3, 2}, {2, 17, 2}, {3, 3, 3}, {8, 5, 5},
    };
    for (const Case& c : cases) {
        start(c.from);
        ASSERT_EQ(pool().count, c.from);
        controller->setThreadCount(c.asked);
        ASSERT_EQ(pool().count, c.expected) << c.from << " -> " << c.asked;
        for (int i = 0; i < MaxPoolThreads; ++i) {
            ThreadInfo* t = pool().slots[i];
            if (i < c.expected) {
                ASSERT_NE(t, nullptr) << i;
                EXPECT_EQ(t->index, i);
                ASSERT_NE(t->search, nullptr);
                EXPECT_EQ(t->search->threadInfo, t);
                EXPECT_EQ(t->pool, &pool());
                if (i > 0) {
                    EXPECT_TRUE(t->thread.running()) << i;
                }
            } else {
                EXPECT_EQ(t, nullptr) << "slot " << i << " after " << c.from << " -> " << c.asked;
            }
        }
        waitUntilHelpersIdle(pool());
        // The changed pool searches.
        options.search.ncpus = c.expected;
        lowerSplitDepth(24);
        const Board b = boardFromFen(busyPositions[1]);
        EXPECT_TRUE(isLegalIn(b, searchDepth(b, 5)));
        controller.reset();
    }
}

TEST_F(ParallelTest, ShortSearchesStoppedAtRandomWithThreadCountChangesInBetween) {
    start(4);
    const int counts[] = {4, 1, 6, 2, 4, 16, 3, 4};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 48; ++round) {
        if (round % 6 == 0) {
            const int n = counts[(round / 6) % 8];
            controller->setThreadCount(n);
            options.search.ncpus = n;
            ASSERT_EQ(pool().count, n);
        }
        lowerSplitDepth(round % 2 == 0 ? 24 : 36);
        const Board b = boardFromFen(busyPositions[round % 5]);
        Move m;
        if (round % 3 == 0) {
            // Stopped by the clock after a centisecond or two.
            m = controller->findBestMove(b, 1, 1 + int(next() % 3), 0, 0, 0, 0, &stats, 0);
        } else {
            // Stopped from another thread, as a "stop" arriving at any moment does.
            const int delayMs = int(next() % 8);
            std::atomic<bool> done{false};
            std::thread stopper([&] {
                sleepMs(delayMs);
                if (!done) controller->rootSearch->terminateSearch();
            });
            m = searchDepth(b, 8);
            done = true;
            stopper.join();
        }
        EXPECT_TRUE(isLegalIn(b, m)) << "round " << round;
        expectNothingOpen(pool());
    }
}

TEST_F(ParallelTest, ControllersEndRightAfterTheirSearches) {
    // Helpers may still be on their way back to idle when the controller goes.
    lowerSplitDepth(24);
    for (int round = 0; round < 12; ++round) {
        start(8);
        lowerSplitDepth(24);
        const Board b = boardFromFen(busyPositions[round % 5]);
        EXPECT_TRUE(isLegalIn(b, searchDepth(b, 4 + round % 3)));
        controller.reset();
    }
    // And one whose helpers never had anything to do.
    start(16);
    controller.reset();
}
