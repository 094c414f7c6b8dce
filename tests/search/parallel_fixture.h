#pragma once
// Set-up shared by the parallel search tests: a controller with a chosen number of threads.

#include <gtest/gtest.h>

#include <memory>

#include "search_fixture.h"
#include "platform/platform.h"
#include "search/controller.h"
#include "search/search.h"
#include "search/threadpool.h"

// Every level splits from this depth on (depth units), so that small searches split too.
inline void lowerSplitDepth(int depth) {
    for (int& d : minSplitDepth) d = depth;
}

// Waits (without a time limit of its own; the test's own time-out guards it) until every helper of
// the pool is idle, waiting on its event.
inline void waitUntilHelpersIdle(ThreadPool& pool) {
    for (;;) {
        bool idle = true;
        for (int i = 1; i < pool.count; ++i)
            if (!pool.slots[i] || pool.slots[i]->state != ThreadIdle) idle = false;
        if (idle) return;
        sleepMs(1);
    }
}

class ParallelTest : public ::testing::Test {
protected:
    void SetUp() override {
        initSearchGlobals();
        saved = options;
        options.search.hash_table_size = 4000;
        options.search.can_resign = 0;
        options.learning.position_learning = 0;
    }
    void TearDown() override {
        controller.reset();
        options = saved;
    }

    void start(int threads) {
        options.search.ncpus = threads;
        controller = std::make_unique<SearchController>();
        controller->clearHashTables();
    }

    Move searchDepth(const Board& b, int depth) {
        return controller->findBestMove(b, 0, 0, 0, depth, 0, 0, &stats, 0);
    }

    ThreadPool& pool() { return *controller->threadPool; }
    RootSearch& root() { return *controller->rootSearch; }

    Options saved;
    std::unique_ptr<SearchController> controller;
    Statistics stats;
};

// A position the side to move can play from, for checks of a returned move.
inline bool isLegalIn(const Board& b, Move m) {
    Board copy = b;
    return !m.isNull() && isLegalMove(copy, m);
}
