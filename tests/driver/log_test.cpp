#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "driver/log.h"
#include "driver/options.h"
#include "search/statistics.h"

namespace {

std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A log writing to a scratch file; the options are restored afterwards.
class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved = options;
        path = "/tmp/tolvex_log_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        std::remove(path.c_str());
        options.log_enabled = 1;
        options.log_append = 0;
        options.log_pathName = path;
        board.side = White;
    }
    void TearDown() override
    {
        options = saved;
        std::remove(path.c_str());
    }

    static Statistics searchStats(int depth, int displayScore, int64_t elapsed, uint64_t nodes, const char* pv)
    {
        Statistics s;
        s.clear();
        s.moveCount = 20;
        s.depth = depth;
        s.score = displayScore;
        s.displayScore = displayScore;
        s.elapsed = elapsed;
        s.nodes = nodes;
        std::snprintf(s.pvText, sizeof s.pvText, "%s", pv);
        return s;
    }

    Options saved;
    std::string path;
    Board board;
};

} // namespace

TEST_F(LogTest, MoveLines)
{
    struct Case {
        const char* what;
        const char* san;
        int side;
        bool withStats;
        int moveCount;
        int score;
        int state;
        const char* pv;
        const char* line;
        const char* result;
    };
    const Case cases[] = {
        {"opponent's move: number and padded SAN only", "e4", White, false, 0, 0, 0, "", "1. e4          ", ""},
        {"12-character SAN fills the field", "Nbd7xe5+abcd", White, false, 0, 0, 0, "", "1. Nbd7xe5+abcd", ""},
        {"longer SAN is kept whole", "Qh4xe7+longer", White, false, 0, 0, 0, "", "1. Qh4xe7+longer", ""},
        {"searched move with its variation", "e4", White, true, 20, 64, 0, "e4 e5 Nf3 ",
         "1. e4          \t01:01:01    7\t12345\t +1.00\te5 Nf3", ""},
        {"variation of one move has no rest", "e4", White, true, 20, -160, 0, "e4",
         "1. e4          \t01:01:01    7\t12345\t -2.50", ""},
        {"long variation cut after the last whole move", "e4", White, true, 20, 0, 0,
         "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 ",
         "1. e4          \t01:01:01    7\t12345\t +0.00\te5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1", ""},
        {"book move", "d4", White, true, 0, 0, 0, "", "1. d4           (book)", ""},
        {"mate by White", "Qxf7#", White, true, 20, 9999, 0, "Qxf7 ",
         "1. Qxf7#       \t01:01:01    7\t12345\t+Mate1\t mate", "1-0"},
        {"mate by Black", "Qxf2#", Black, true, 20, 9999, 0, "Qxf2 ",
         "1. Qxf2#       \t01:01:01    7\t12345\t+Mate1\t mate", "0-1"},
        {"stalemate", "Kb3", White, true, 20, 0, StalemateState, "",
         "1. Kb3         \t01:01:01    7\t12345\t +0.00 stalemate", "1/2-1/2"},
        {"White resigns", "Kh1", White, true, 20, -900, ResignState, "",
         "1. Kh1         \t01:01:01    7\t12345\t-14.06 resigns", "0-1"},
        {"Black resigns", "Kh8", Black, true, 20, -900, ResignState, "",
         "1. Kh8         \t01:01:01    7\t12345\t-14.06 resigns", "1-0"},
        {"draw", "Kg2", White, true, 20, 0, DrawState, "", "1. Kg2         \t01:01:01    7\t12345\t +0.00 draw",
         "1/2-1/2"},
    };
    for (const Case& c : cases) {
        std::remove(path.c_str());
        {
            Log log;
            ASSERT_TRUE(log.isEnabled()) << c.what;
            board.side = c.side;
            Statistics s = searchStats(7, c.score, 366100, 12345, c.pv);
            s.moveCount = c.moveCount;
            s.state = c.state;
            log.addMove(board, NullMove, c.san, c.withStats ? &s : nullptr, nullptr);
            EXPECT_EQ(log.getResult(), c.result) << c.what;
        }
        std::vector<std::string> lines = readLines(path);
        ASSERT_GE(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], c.line) << c.what;
    }
}

TEST_F(LogTest, MoveNumbersCountFromTheFirstEntry)
{
    {
        Log log;
        // The board's own move number plays no part.
        log.addMove(board, NullMove, "Ke2", nullptr, nullptr);
        log.addMove(board, NullMove, "Ke7", nullptr, nullptr);
        log.addMove(board, NullMove, "Kd3", nullptr, nullptr);
        EXPECT_EQ(log.count(), 3);
        EXPECT_EQ(log.current(), 3);
    }
    std::vector<std::string> lines = readLines(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "1. Ke2         ");
    EXPECT_EQ(lines[1], "1. Ke7         ");
    EXPECT_EQ(lines[2], "2. Kd3         ");
    EXPECT_EQ(lines[3], "");  // the destructor ends the file with a line end
}

TEST_F(LogTest, LineIsHeldTo255Characters)
{
    {
        Log log;
        std::string san(240, 'a');
        Statistics s = searchStats(12, 64, 100, 99, "a b c d e f g h ");
        log.addMove(board, NullMove, san.c_str(), &s, nullptr);
    }
    std::vector<std::string> lines = readLines(path);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[0].substr(0, 243), "1. " + std::string(240, 'a'));
}

TEST_F(LogTest, EntriesKeepStateScoreDepthAndBookInfo)
{
    Log log;
    board.enPassant = 36;
    board.halfMoveCounter = 7;
    board.castle[White] = CastleKingSideOnly;
    board.castle[Black] = CastleNone;
    board.hash = 0x1234567890ABCDEFull;
    Move m(uint64_t(0x7063E3C));
    BookInfo info;
    info.hash = 0xFEEDull;
    info.setCandidateCount(4);
    Statistics s = searchStats(9, 50, 10, 10, "");
    s.moveCount = 0;
    log.addMove(board, m, "Nf3", &s, &info);
    ASSERT_FALSE(log.isEmpty());
    const Log_Entry& e = log.last();
    EXPECT_EQ(e.getMove(), m);
    EXPECT_STREQ(e.getSan(), "Nf3");
    EXPECT_EQ(e.score, 50);
    EXPECT_EQ(e.depth, 9);
    EXPECT_EQ(e.state().hash, 0x1234567890ABCDEFull);
    EXPECT_EQ(e.state().enPassant, 36);
    EXPECT_EQ(e.state().halfMoveCounter, 7);
    EXPECT_EQ(e.state().castle[White], CastleKingSideOnly);
    EXPECT_EQ(e.state().castle[Black], CastleNone);
    EXPECT_TRUE(e.bookInfo()->isSet());
    EXPECT_EQ(e.bookInfo()->candidateCount(), 4);

    // Without statistics the figures are 0 and the book record is cleared.
    log.addMove(board, NullMove, "e5", nullptr, nullptr);
    EXPECT_EQ(log.last().score, 0);
    EXPECT_EQ(log.last().depth, 0);
    EXPECT_FALSE(log.last().bookInfo()->isSet());
}

TEST_F(LogTest, TakeBackThenAnotherMoveOverwrites)
{
    Log log;
    log.addMove(board, NullMove, "e4", nullptr, nullptr);
    log.addMove(board, NullMove, "e5", nullptr, nullptr);
    log.addMove(board, NullMove, "Nf3", nullptr, nullptr);
    EXPECT_TRUE(log.backUp());
    EXPECT_TRUE(log.backUp());
    EXPECT_EQ(log.current(), 1);
    EXPECT_EQ(log.count(), 3);  // the entries stay until the next move
    log.addMove(board, NullMove, "c5", nullptr, nullptr);
    EXPECT_EQ(log.count(), 2);
    EXPECT_EQ(log.current(), 2);
    EXPECT_STREQ(log[1].getSan(), "c5");
    EXPECT_STREQ(log[0].getSan(), "e4");
    EXPECT_TRUE(log.backUp());
    EXPECT_TRUE(log.backUp());
    EXPECT_FALSE(log.backUp());
    EXPECT_EQ(log.current(), 0);
}

TEST_F(LogTest, ResultsBelongToTheLastEntry)
{
    Log log;
    EXPECT_EQ(log.getResult(), "");
    log.setResult("1-0");  // nothing to hold it
    EXPECT_EQ(log.getResult(), "");
    Statistics s = searchStats(5, 9999, 10, 10, "Qh7 ");
    log.addMove(board, NullMove, "Qh7#", &s, nullptr);
    EXPECT_EQ(log.getResult(), "1-0");
    log.addMove(board, NullMove, "Kf8", nullptr, nullptr);
    EXPECT_EQ(log.getResult(), "");
    EXPECT_STREQ(log[0].getResult(), "");  // the earlier entry lost its result too
    log.setResult("1/2-1/2");
    EXPECT_STREQ(log[1].getResult(), "1/2-1/2");
    log.clear();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(log.current(), 0);
    EXPECT_EQ(log.getResult(), "");
}

TEST_F(LogTest, HeaderAndFreeText)
{
    {
        Log log;
        log.clear();
        log.writeHeader();
        log.write("position startpos\n");
        log.write("no line end");
        log.flush();
    }
    std::vector<std::string> lines = readLines(path);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Tolvex version 10.4 QX game log");
    EXPECT_EQ(lines[2], "   move          time     depth\tnodes\tvalue\tpredicted");
    EXPECT_EQ(lines[3], "position startpos");
    EXPECT_EQ(lines[4], "no line end");
    EXPECT_EQ(lines[5], "");
}

TEST_F(LogTest, AppendKeepsEarlierContent)
{
    {
        std::ofstream out(path);
        out << "earlier game\n";
    }
    options.log_append = 1;
    {
        Log log;
        log.addMove(board, NullMove, "e4", nullptr, nullptr);
    }
    std::vector<std::string> lines = readLines(path);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier game");
    EXPECT_EQ(lines[1], "1. e4          ");

    options.log_append = 0;
    {
        Log log;
    }
    EXPECT_EQ(readLines(path), std::vector<std::string>{""});
}

TEST_F(LogTest, DisabledLogWritesNothingButKeepsEntries)
{
    options.log_enabled = 0;
    Log log;
    EXPECT_FALSE(log.isEnabled());
    Statistics s = searchStats(5, 0, 10, 10, "");
    s.state = DrawState;
    log.writeHeader();
    log.write("text\n");
    log.addMove(board, NullMove, "e4", nullptr, nullptr);
    log.addMove(board, NullMove, "e5", &s, nullptr);
    EXPECT_EQ(log.count(), 2);
    EXPECT_EQ(log.current(), 2);
    EXPECT_EQ(log.getResult(), "1/2-1/2");
    EXPECT_FALSE(fileSize(path) >= 0) << "no log file may be created";
}

TEST_F(LogTest, UnopenableFileShowsMessageAndDisables)
{
    options.log_pathName = "/nonexistent-dir/tolvex.log";
    testing::internal::CaptureStderr();
    Log log;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Can't open log file.  Game moves will not be saved."), std::string::npos) << err;
    EXPECT_FALSE(log.isEnabled());
    log.addMove(board, NullMove, "e4", nullptr, nullptr);
    EXPECT_EQ(log.count(), 1);
}

TEST_F(LogTest, ReadersOnOtherThreadsWhileMovesAreAdded)
{
    Log log;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            int n = log.current();
            if (n > 0) {
                Log_Entry e = log.entry(n - 1);
                (void)e.getSan();
            }
            (void)log.getResult();
        }
    });
    Statistics s = searchStats(3, 10, 10, 10, "a b ");
    for (int i = 0; i < 600; ++i) {
        log.addMove(board, NullMove, i % 2 ? "Nf6" : "Nf3", &s, nullptr);
        if (i % 7 == 0)
            log.setResult("*");
    }
    done = true;
    reader.join();
    EXPECT_EQ(log.count(), 600);
    EXPECT_STREQ(log.entry(599).getSan(), "Nf6");
}

TEST(LogTimeText, HoursMinutesSeconds)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00:00"}, {99, "00:00:00"}, {5999, "00:00:59"}, {6000, "00:01:00"},
        {366100, "01:01:01"}, {36000000, "100:00:00"},
    };
    for (const auto& [cs, text] : cases)
        EXPECT_STREQ(timeText(cs), text) << cs;
}

TEST_F(LogTest, PreviousEngineMoveForTheClockCheck)
{
    int score = -1;
    bool fromBook = false;
    gameLog = nullptr;
    EXPECT_FALSE(logPreviousEngineMove(score, fromBook));

    Log log;
    gameLog = &log;
    Statistics s = searchStats(8, 45, 10, 10, "");
    s.moveCount = 0;
    BookInfo info;
    info.hash = 77;
    log.addMove(board, NullMove, "e4", &s, &info);
    EXPECT_FALSE(logPreviousEngineMove(score, fromBook));
    log.addMove(board, NullMove, "c5", nullptr, nullptr);
    ASSERT_TRUE(logPreviousEngineMove(score, fromBook));
    EXPECT_EQ(score, 45);
    EXPECT_TRUE(fromBook);
    log.addMove(board, NullMove, "Nf3", nullptr, nullptr);
    ASSERT_TRUE(logPreviousEngineMove(score, fromBook));
    EXPECT_EQ(score, 0);  // the opponent's c5 carries no search
    EXPECT_FALSE(fromBook);
    log.backUp();
    log.backUp();
    EXPECT_FALSE(logPreviousEngineMove(score, fromBook));
    gameLog = nullptr;
}

// Two logs open on one file at once (two engines in one directory): a fresh start does not empty
// the file the other one writes, every line of each stays whole and in its place, and no gap of
// NUL bytes opens where the other's lines were. Once nobody writes it, a fresh start empties it.
TEST_F(LogTest, TwoWritersOfOneFileKeepEveryLine)
{
    {
        Log first;
        first.clear();
        first.writeHeader();
        first.addMove(board, NullMove, "e4", nullptr, nullptr);
        first.write("first: learning");  // a line not ended yet when the other one writes
        {
            Log second;
            second.clear();
            second.writeHeader();
            second.addMove(board, NullMove, "d4", nullptr, nullptr);
            first.flush();
            first.addMove(board, NullMove, "e5", nullptr, nullptr);
            second.write("second: free text\n");
            second.addMove(board, NullMove, "d5", nullptr, nullptr);
        }
        first.addMove(board, NullMove, "Nf3", nullptr, nullptr);
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    const std::vector<std::string> lines = readLines(path);
    const std::vector<std::string> expected = {
        "",                                      // first: clear
        "Tolvex version 10.4 QX game log",
        "   move          time     depth\tnodes\tvalue\tpredicted",
        "1. e4          ",
        "",                                      // second: clear
        "Tolvex version 10.4 QX game log",
        "   move          time     depth\tnodes\tvalue\tpredicted",
        "1. d4          ",
        "first: learning",
        "1. e5          ",
        "second: free text",
        "1. d5          ",
        "",                                      // second: closed
        "2. Nf3         ",
        "",                                      // first: closed
    };
    EXPECT_EQ(lines, expected);

    options.log_append = 0;
    {
        Log alone;
    }
    EXPECT_EQ(readLines(path), std::vector<std::string>{""});
}
