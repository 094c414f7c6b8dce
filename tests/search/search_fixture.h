#pragma once
// Shared set-up of the search tests: global tables, the KPK bitbases, one controller per test.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/tables.h"
#include "driver/options.h"
#include "eval/evaltables.h"
#include "eval/kpk.h"
#include "search/controller.h"
#include "search/search.h"
#include "search/statistics.h"
#include "search/tt.h"

inline void initSearchGlobals() {
    static bool done = false;
    if (done) return;
    initBitboards();
    initAttackTables();
    initEvalTables();
    loadBitbases();
    done = true;
}

inline Board boardFromFen(const std::string& fen) {
    Board b;
    EXPECT_TRUE(parseFen(b, fen.c_str())) << fen;
    return b;
}

inline std::string coordinates(Move m) {
    char buf[8];
    moveToCoordinates(m, buf);
    return buf;
}

// Plays coordinate moves on a board, checking each one.
inline void playMoves(Board& b, std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
        const Move m = legalMoveFromText(b, text);
        ASSERT_FALSE(m.isNull()) << text;
        b.doMove(m);
    }
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        initSearchGlobals();
        saved = options;
        options.search.hash_table_size = 4000;
        options.search.can_resign = 0;
        options.search.ncpus = 1;
        options.learning.position_learning = 0;
        controller = std::make_unique<SearchController>();
        controller->clearHashTables();
    }
    void TearDown() override {
        controller.reset();
        options = saved;
    }

    // A fixed-depth search of the position, silent.
    Move searchDepth(const Board& b, int depth) {
        return controller->findBestMove(b, 0, 0, 0, depth, 0, 0, &stats, 0);
    }

    Options saved;
    std::unique_ptr<SearchController> controller;
    Statistics stats;
};

// The side to move can force mate within `plies` plies (full width, no pruning).
bool forcesMate(Board& b, int plies);
// The side to move is checkmated.
bool isCheckmated(Board& b);
// Legal moves of the position.
int legalMoves(Board& b, Move* out);
