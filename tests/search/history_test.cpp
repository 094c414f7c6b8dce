// Killer and history tables: the update rules and their limits.
#include <gtest/gtest.h>

#include <memory>

#include "search/history.h"

namespace {

Move quiet(int from, int to, int piece = Knight) { return Move(from, to, piece, NoPieceType, 0, NormalMove); }

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        block = std::make_unique<KillerBlock>();
        clearKillers(*block);
        clearHistory(*block);
    }
    std::unique_ptr<KillerBlock> block;
};

TEST_F(HistoryTest, ClearedTables) {
    for (int i = 0; i < 128; ++i) EXPECT_TRUE(killerAt(*block, i).isNull()) << i;
    EXPECT_EQ(block->history[White][62][45].success, 1);
    EXPECT_EQ(block->history[Black][0][63].tries, 1);
    EXPECT_EQ(block->pieceToHistory[14][5], 0);
    // A fresh move has ratio 1/1 and is not a reduction candidate.
    EXPECT_EQ(historyRatio(*block, White, 62, 45), 32768u);
}

TEST_F(HistoryTest, Killers) {
    const Move a = quiet(62, 45), b = quiet(57, 42), c = quiet(12, 28, Pawn);
    updateKillers(*block, 3, a);
    EXPECT_EQ(killerAt(*block, 3), a);
    EXPECT_TRUE(killerAt(*block, 64 + 3).isNull());
    updateKillers(*block, 3, b);
    EXPECT_EQ(killerAt(*block, 3), b);
    EXPECT_EQ(killerAt(*block, 64 + 3), a);
    // The same move again (flags aside) leaves the older killer where it is.
    Move bFlagged = b;
    bFlagged.setFlag(LowHistoryFlag);
    updateKillers(*block, 3, bFlagged);
    EXPECT_EQ(killerAt(*block, 64 + 3), a);
    EXPECT_TRUE(sameMoveSquares(killerAt(*block, 3), b));
    // Other plies are untouched; a ply outside the table is ignored.
    EXPECT_TRUE(killerAt(*block, 4).isNull());
    updateKillers(*block, 64, c);
    updateKillers(*block, -1, c);
    for (int i = 0; i < 128; ++i)
        if (i != 3 && i != 67) {
            EXPECT_TRUE(killerAt(*block, i).isNull()) << i;
        }
}

TEST_F(HistoryTest, EndOfNodeUpdate) {
    const Move best = quiet(62, 45), other = quiet(57, 42);
    const Move capture(62, 52, Knight, NoPieceType, Pawn, NormalMove);
    const Move castle(60, 62, King, NoPieceType, 0, KingSideCastle);
    const Move searched[] = {other, capture, castle, best};
    updateHistoryCounts(*block, searched, 4, best, 1, White);
    // The best move: one more success and try, and a piece/square count after a cut-off.
    EXPECT_EQ(block->history[White][62][45].success, 2);
    EXPECT_EQ(block->history[White][62][45].tries, 2);
    EXPECT_EQ(block->pieceToHistory[pieceCodes[Knight][White]][45], 1);
    // A searched move that was not best becomes a reduction candidate: ratio 1/2.
    EXPECT_EQ(block->history[White][57][42].tries, 2);
    EXPECT_EQ(historyRatio(*block, White, 57, 42), 16384u);
    EXPECT_LT(historyRatio(*block, White, 57, 42), static_cast<uint64_t>(LowHistoryRatio));
    // Captures and castling are not counted; nor is the other side.
    EXPECT_EQ(block->history[White][62][52].tries, 1);
    EXPECT_EQ(block->history[White][60][62].tries, 1);
    EXPECT_EQ(block->history[Black][62][45].tries, 1);
    // Without a cut-off the piece/square table stays as it is.
    updateHistoryCounts(*block, searched, 4, best, 0, White);
    EXPECT_EQ(block->pieceToHistory[pieceCodes[Knight][White]][45], 1);
    EXPECT_EQ(block->history[White][62][45].success, 3);
}

TEST_F(HistoryTest, Limits) {
    const Move m = quiet(62, 45), n = quiet(57, 42);
    // tries at 32768 plus one more: both halve (+1).
    block->history[White][57][42] = {1000, 32768};
    updateHistoryCounts(*block, &n, 1, m, 0, White);
    EXPECT_EQ(block->history[White][57][42].success, 501);
    EXPECT_EQ(block->history[White][57][42].tries, 16385);
    // A piece/square count at 32768 incremented once halves the whole table, itself included.
    const int code = pieceCodes[Knight][White];
    block->pieceToHistory[code][45] = 32768;
    block->pieceToHistory[3][7] = 101;
    updateHistoryCounts(*block, &m, 1, m, 1, White);
    EXPECT_EQ(block->pieceToHistory[code][45], 16384);
    EXPECT_EQ(block->pieceToHistory[3][7], 50);
    // At 32767 it only counts up.
    block->pieceToHistory[code][45] = 32767;
    updateHistoryCounts(*block, &m, 1, m, 1, White);
    EXPECT_EQ(block->pieceToHistory[code][45], 32768);
    EXPECT_EQ(block->pieceToHistory[3][7], 50);
}

// Success can grow far past 65535 between clears; the ratio must not wrap.
TEST_F(HistoryTest, RatioInSixtyFourBits) {
    block->history[Black][10][20] = {200000, 2};
    EXPECT_EQ(historyRatio(*block, Black, 10, 20), 200000ull * 32768 / 2);
    block->history[Black][10][20] = {5, 0};   // never seen in practice; must not divide by zero
    EXPECT_EQ(historyRatio(*block, Black, 10, 20), 5ull * 32768);
    addHistorySuccess(*block, Black, quiet(10, 20));
    EXPECT_EQ(block->history[Black][10][20].success, 6);
}

}  // namespace
