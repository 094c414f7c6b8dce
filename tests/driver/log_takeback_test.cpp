// The game log after take-backs: the entries of moves taken back stay in
// memory until the next move overwrites them, but the result, the last entry
// and emptiness are those of the game as it now stands.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "driver/log.h"
#include "driver/options.h"

namespace {

class LogTakeBack : public testing::Test {
protected:
    void SetUp() override
    {
        saved = options;
        options.log_enabled = 0;   // entries only, no file
        board.side = White;
    }
    void TearDown() override { options = saved; }

    Options saved;
    Board board;
};

}  // namespace

TEST_F(LogTakeBack, ResultAndLastEntryFollowTheGame)
{
    Log log;
    log.addMove(board, NullMove, "e4", nullptr, nullptr);
    log.addMove(board, NullMove, "f6", nullptr, nullptr);
    log.addMove(board, NullMove, "Qh5#", nullptr, nullptr);
    log.setResult("1-0");
    ASSERT_EQ(log.getResult(), "1-0");

    // The mating move is taken back: its result goes with it.
    ASSERT_TRUE(log.backUp());
    EXPECT_EQ(log.getResult(), "");
    EXPECT_STREQ(log.last().getSan(), "f6");
    EXPECT_FALSE(log.isEmpty());

    // A result now belongs to the entry that is last in the game.
    log.setResult("1/2-1/2");
    EXPECT_EQ(log.getResult(), "1/2-1/2");
    EXPECT_STREQ(log[1].getResult(), "1/2-1/2");
    EXPECT_STREQ(log[2].getResult(), "1-0");   // the taken-back entry is not the game's

    // A new move overwrites the taken-back entry and clears the earlier result.
    log.addMove(board, NullMove, "d4", nullptr, nullptr);
    EXPECT_EQ(log.count(), 3);
    EXPECT_STREQ(log.last().getSan(), "d4");
    EXPECT_EQ(log.getResult(), "");
    EXPECT_STREQ(log[1].getResult(), "");
}

TEST_F(LogTakeBack, EveryMoveTakenBackLeavesAnEmptyGame)
{
    Log log;
    log.addMove(board, NullMove, "e4", nullptr, nullptr);
    log.addMove(board, NullMove, "e5", nullptr, nullptr);
    log.setResult("0-1");
    ASSERT_TRUE(log.backUp());
    ASSERT_TRUE(log.backUp());
    EXPECT_FALSE(log.backUp());

    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(log.getResult(), "");
    log.setResult("1-0");   // no entry to hold it
    EXPECT_EQ(log.getResult(), "");
    EXPECT_STREQ(log[0].getResult(), "");
    EXPECT_STREQ(log.last().getSan(), "");   // the empty entry, not a taken-back one

    log.addMove(board, NullMove, "d4", nullptr, nullptr);
    EXPECT_FALSE(log.isEmpty());
    EXPECT_EQ(log.count(), 1);
    EXPECT_STREQ(log.last().getSan(), "d4");
}
