#include <gtest/gtest.h>

#include "board/board.h"
#include "board/notation.h"
#include "board/tables.h"
#include "driver/movearray.h"

namespace {

class MoveArrayTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initBitboards();
        initAttackTables();
    }
};

} // namespace

TEST_F(MoveArrayTest, RecordAfterE2E4)
{
    Board board;
    board.reset();
    const uint64_t startHash = board.hashCode();
    Move m = createMove(board, squareFromText("e2"), squareFromText("e4"), NoPieceType);
    ASSERT_FALSE(m.isNull());
    BoardState state;
    board.saveState(state);
    board.doMove(m);

    MoveArray history;
    history.addMove(board, state, m, "e4");
    ASSERT_EQ(history.count(), 1);
    const MoveRecord& r = history.last();
    EXPECT_EQ(r.move, m);
    EXPECT_STREQ(r.san.c_str(), "e4");

    // The hash is that of the position after the move, Black to move.
    Board expected;
    ASSERT_TRUE(parseFen(expected, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
    EXPECT_EQ(r.hash, expected.hashCode());
    EXPECT_EQ(r.hash & 1, 1u);

    // The state is the undo record that restores the initial position.
    board.undoMove(r.move, r.state);
    EXPECT_EQ(board.hashCode(), startHash);
    EXPECT_EQ(board.sideToMove(), White);
    EXPECT_EQ(board.contentsAt(squareFromText("e2")), pieceCode(Pawn, White));
}

TEST_F(MoveArrayTest, RemoveLastAndClear)
{
    MoveArray history;
    history.removeLast();  // empty: nothing happens
    EXPECT_EQ(history.count(), 0);
    EXPECT_TRUE(history.last().move.isNull());
    EXPECT_EQ(history.last().hash, 0u);

    Board board;
    board.reset();
    BoardState state;
    board.saveState(state);
    for (int i = 0; i < 450; ++i)
        history.addMove(board, state, NullMove, i % 2 ? "Nf6" : "Nf3");
    EXPECT_EQ(history.count(), 450);
    EXPECT_STREQ(history[449].san.c_str(), "Nf6");
    history.removeLast();
    EXPECT_EQ(history.count(), 449);
    EXPECT_STREQ(history.last().san.c_str(), "Nf3");
    history.clear();
    EXPECT_EQ(history.count(), 0);
    history.addMove(board, state, NullMove, nullptr);  // replayed moves carry no SAN
    EXPECT_EQ(history[0].san, "");
}

TEST_F(MoveArrayTest, ReadersForTheSearch)
{
    Move last = NullMove;
    gameMoves = nullptr;
    EXPECT_EQ(gameHistoryCount(), 0);
    EXPECT_FALSE(gameHistoryLastMove(last));

    MoveArray history;
    gameMoves = &history;
    EXPECT_FALSE(gameHistoryLastMove(last));
    Board board;
    board.reset();
    BoardState state;
    board.saveState(state);
    Move m(uint64_t(0x7063E3C));
    history.addMove(board, state, m, "");
    EXPECT_EQ(gameHistoryCount(), 1);
    ASSERT_TRUE(gameHistoryLastMove(last));
    EXPECT_EQ(last, m);
    gameMoves = nullptr;
}
