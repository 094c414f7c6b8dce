#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/log.h"
#include "driver/options.h"
#include "driver/output.h"
#include "search/tt.h"
#include "search/output.h"
#include "search/statistics.h"

namespace {

Statistics makeStats(int depth, int score, int64_t elapsed, uint64_t nodes, const char* pv)
{
    Statistics s;
    s.clear();
    s.depth = depth;
    s.score = score;
    s.displayScore = score;
    s.elapsed = elapsed;
    s.nodes = nodes;
    std::snprintf(s.pvText, sizeof s.pvText, "%s", pv);
    return s;
}

// Catches what the line writer sends to standard output.
class CapturedOutput {
public:
    CapturedOutput() : file(std::tmpfile()) { setOutputStreams(file, nullptr); }
    ~CapturedOutput()
    {
        setOutputStreams(stdout, nullptr);
        std::fclose(file);
    }
    std::vector<std::string> lines()
    {
        std::fflush(file);
        std::rewind(file);
        std::vector<std::string> result;
        std::string line;
        int c;
        while ((c = std::fgetc(file)) != EOF) {
            if (c == '\n') {
                result.push_back(line);
                line.clear();
            } else {
                line += char(c);
            }
        }
        if (!line.empty())
            result.push_back(line + "<no line end>");
        return result;
    }

private:
    FILE* file;
};

// Sets the driver flags for one test and restores them.
class OutputTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedOptions = options;
        verboseOutput = uciMode = postOutput = traceMode = 0;
        lastSearchScore = 10000;
    }
    void TearDown() override
    {
        options = savedOptions;
        verboseOutput = uciMode = postOutput = traceMode = 0;
    }
    Options savedOptions;
};

} // namespace

TEST(OutputFormat, UciScoreText)
{
    const std::pair<int, const char*> cases[] = {
        {64, "cp 100"},     {0, "cp 0"},        {-160, "cp -250"},  {1, "cp 1"},
        {-1, "cp -1"},      {9799, "cp 15310"}, {-9799, "cp -15310"}, {9999, "mate 1"},
        {9998, "mate 1"},   {9997, "mate 2"},   {9800, "mate 100"}, {-9998, "mate -1"},
        {-9996, "mate -2"}, {-9800, "mate -100"},
    };
    for (const auto& [score, text] : cases) {
        char buffer[24];
        scoreToUciText(score, buffer);
        EXPECT_STREQ(buffer, text) << score;
    }
}

TEST(OutputFormat, NodesPerSecondText)
{
    struct Case {
        uint64_t nodes;
        int64_t elapsed;
        const char* text;
    };
    const Case cases[] = {
        {123456, 100, "123.46k"}, {2500000, 100, "2.50M"}, {999990, 100, "999.99k"},
        {1000000, 100, "1.00M"},  {500, 1000, "0.05k"},    {12345, 0, "0.00k"},
    };
    for (const Case& c : cases) {
        Statistics s = makeStats(1, 0, c.elapsed, c.nodes, "");
        char buffer[128];
        npsToText(s, buffer);
        EXPECT_STREQ(buffer, c.text) << c.nodes << " nodes in " << c.elapsed << " cs";
    }
}

TEST(OutputFormat, UciInfoLines)
{
    struct Case {
        const char* what;
        int depth, score;
        int64_t time;
        uint64_t nodes;
        int tbHits;
        const char* pv;
        int multiPv;
        const char* line;
        int bound = ExactScore;
    };
    const Case cases[] = {
        {"full line", 5, 64, 150, 30000, 0, "e2e4 e7e5 ", 0,
         "info depth 5 score cp 100 time 1500 nodes 30000 nps 20000 hashfull 0 pv e2e4 e7e5 "},
        {"no nps at 10 cs", 3, -32, 10, 800, 0, "d2d4 ", 0,
         "info depth 3 score cp -50 time 100 nodes 800 hashfull 0 pv d2d4 "},
        {"no nps at 0 cs", 1, 0, 0, 20, 0, "a2a3 ", 0, "info depth 1 score cp 0 time 0 nodes 20 hashfull 0 pv a2a3 "},
        {"nps from 11 cs", 2, 0, 11, 1100, 0, "", 0, "info depth 2 score cp 0 time 110 nodes 1100 nps 10000 hashfull 0"},
        {"tablebase hits", 9, 9995, 200, 5000, 7, "h7h8q ", 0,
         "info depth 9 score mate 3 time 2000 nodes 5000 nps 2500 tbhits 7 hashfull 0 pv h7h8q "},
        {"multipv index", 4, -9998, 50, 100, 0, "e1e2 ", 2,
         "info multipv 2 depth 4 score mate -1 time 500 nodes 100 nps 200 hashfull 0 pv e1e2 "},
        {"a bound follows the score", 8, 32, 0, 9, 0, "g1f3 ", 0,
         "info depth 8 score cp 50 lowerbound time 0 nodes 9 hashfull 0 pv g1f3 ", LowerBoundScore},
        {"upper bound", 8, -9990, 0, 9, 0, "", 3, "info multipv 3 depth 8 score mate -5 upperbound time 0 nodes 9 hashfull 0",
         UpperBoundScore},
    };
    for (const Case& c : cases) {
        char buffer[512];
        formatUciInfo(buffer, c.depth, c.score, c.time, c.nodes, c.tbHits, 0, c.pv, c.multiPv, c.bound);
        EXPECT_STREQ(buffer, c.line) << c.what;
    }
}

TEST(OutputFormat, LongestVariationFitsTheLine)
{
    std::string pv;
    while (pv.size() + 6 < StatisticsPvTextSize)
        pv += "e7e8q ";
    char buffer[512];
    formatUciInfo(buffer, 63, -9999, INT64_C(99999999999), UINT64_MAX, 2147483647, UINT64_MAX, pv.c_str(), 10);
    std::string line(buffer);
    EXPECT_LT(line.size(), 512u);
    EXPECT_EQ(line.substr(line.size() - pv.size()), pv);
}

TEST(OutputFormat, HashFullIsPermillOfTheTable)
{
    allocHashTable(16384);  // 8,192 buckets
    ASSERT_EQ(hashBucketCount(), 8192);
    const std::pair<uint64_t, const char*> cases[] = {
        {0, " hashfull 0"}, {4096, " hashfull 500"}, {8192, " hashfull 1000"}, {16384, " hashfull 1000"},
    };
    for (const auto& [used, text] : cases) {
        char buffer[512];
        formatUciInfo(buffer, 1, 0, 0, 1, 0, used, "", 0);
        EXPECT_NE(std::string(buffer).find(text), std::string::npos) << buffer;
    }
    freeHashTable();
}

TEST(OutputFormat, WinboardPostLines)
{
    struct Case {
        const char* what;
        int depth, displayScore;
        int64_t elapsed;
        uint64_t nodes;
        const char* pv;
        const char* line;
    };
    const Case cases[] = {
        {"score in centipawns", 7, 32, 150, 12345, "e4 e5 ", " 7      50    150    12345 e4 e5 "},
        {"mate score unconverted", 12, 9995, 4000, 123456789, "Qh7 ", "12    9995   4000 123456789 Qh7 "},
        {"losing mate unconverted", 3, -9998, 1, 5, "Kh1 ", " 3   -9998      1        5 Kh1 "},
        {"largest converted score", 1, -9799, 0, 0, "", " 1  -15310      0        0 "},
    };
    for (const Case& c : cases) {
        Statistics s = makeStats(c.depth, 0, c.elapsed, c.nodes, c.pv);
        s.displayScore = c.displayScore;
        char buffer[512];
        formatPostLine(buffer, s);
        EXPECT_STREQ(buffer, c.line) << c.what;
    }
}

TEST_F(OutputTest, UciSingleLine)
{
    verboseOutput = uciMode = 1;
    options.search.MultiPV = 1;
    CapturedOutput out;
    Statistics s = makeStats(6, 128, 200, 40000, "g1f3 ");
    s.displayScore = 100;  // the UCI line shows the pass score
    postSearchOutput(&s, nullptr);
    EXPECT_EQ(lastSearchScore, 128);
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "info depth 6 score cp 200 time 2000 nodes 40000 nps 20000 hashfull 0 pv g1f3 ");
}

TEST_F(OutputTest, NothingPrintedWithoutTimeOrOutsideUci)
{
    CapturedOutput out;
    Statistics s = makeStats(1, 20, 0, 30, "e2e4 ");
    verboseOutput = uciMode = 1;
    postSearchOutput(&s, nullptr);  // elapsed 0
    EXPECT_EQ(lastSearchScore, 20);
    s.elapsed = 5;
    uciMode = 0;
    postSearchOutput(&s, nullptr);  // verbose but not in UCI mode
    verboseOutput = 0;
    postOutput = 0;
    postSearchOutput(&s, nullptr);  // Winboard without "post"
    EXPECT_TRUE(out.lines().empty());
}

TEST_F(OutputTest, MultiPvWaitsForTheLastLineOfTheIteration)
{
    verboseOutput = uciMode = 1;
    options.search.MultiPV = 3;
    CapturedOutput out;
    const char* pvs[] = {"e2e4 e7e5 ", "d2d4 d7d5 ", "c2c4 "};
    for (int i = 0; i < 3; ++i) {
        Statistics s = makeStats(4, 40 - 10 * i, 100 + i, 1000 * (i + 1), pvs[i]);
        s.multiPvIndex = i;
        postSearchOutput(&s, nullptr);
        if (i < 2) {
            EXPECT_TRUE(out.lines().empty()) << "after line " << i;
        }
    }
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info multipv 1 depth 4 score cp 62 time 1000 nodes 1000 nps 1000 hashfull 0 pv e2e4 e7e5 ");
    EXPECT_EQ(lines[1], "info multipv 2 depth 4 score cp 46 time 1010 nodes 2000 nps 1980 hashfull 0 pv d2d4 d7d5 ");
    EXPECT_EQ(lines[2], "info multipv 3 depth 4 score cp 31 time 1020 nodes 3000 nps 2941 hashfull 0 pv c2c4 ");
}

// A line posted in the first centisecond prints nothing but is kept: when the iteration's last
// line prints them all, the first shows this search's line, not a stale record.
TEST_F(OutputTest, MultiPvLineOfTheFirstCentisecondIsKept)
{
    verboseOutput = uciMode = 1;
    options.search.MultiPV = 2;
    CapturedOutput out;
    Statistics stale = makeStats(9, 5, 300, 99999, "a2a3 ");
    stale.multiPvIndex = 0;
    postSearchOutput(&stale, nullptr);  // an earlier search's first line
    Statistics first = makeStats(3, 40, 0, 500, "e2e4 e7e5 ");
    first.multiPvIndex = 0;
    postSearchOutput(&first, nullptr);
    Statistics second = makeStats(3, 20, 1, 900, "d2d4 ");
    second.multiPvIndex = 1;
    postSearchOutput(&second, nullptr);
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info multipv 1 depth 3 score cp 62 time 0 nodes 500 hashfull 0 pv e2e4 e7e5 ");
    EXPECT_EQ(lines[1], "info multipv 2 depth 3 score cp 31 time 10 nodes 900 hashfull 0 pv d2d4 ");
}

TEST_F(OutputTest, MultiPvIndexOutsideTheRecordsIsIgnored)
{
    verboseOutput = uciMode = 1;
    CapturedOutput out;
    Statistics s = makeStats(4, 0, 100, 10, "");
    options.search.MultiPV = 2;
    s.multiPvIndex = 5;
    postSearchOutput(&s, nullptr);
    s.multiPvIndex = -1;
    postSearchOutput(&s, nullptr);
    // A MultiPV value beyond the ten records prints the ten lines.
    options.search.MultiPV = 40;
    for (int i = 0; i < 10; ++i) {
        s.multiPvIndex = i;
        postSearchOutput(&s, nullptr);
    }
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[9].rfind("info multipv 10 ", 0), 0u) << lines[9];
}

TEST_F(OutputTest, WinboardPostAndNoPost)
{
    CapturedOutput out;
    Statistics s = makeStats(7, 32, 150, 12345, "e4 e5 ");
    postOutput = 1;
    postSearchOutput(&s, nullptr);
    postOutput = 0;
    postSearchOutput(&s, nullptr);
    std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], " 7      50    150    12345 e4 e5 ");
}

TEST_F(OutputTest, TraceModeCopiesInfoLinesToTheLog)
{
    std::string path = "/tmp/tolvex_output_" + std::to_string(getpid()) + ".log";
    options.log_enabled = 1;
    options.log_append = 0;
    options.log_pathName = path;
    Log* log = new Log;
    gameLog = log;
    traceMode = 1;
    {
        CapturedOutput out;
        printUciInfo(2, 0, 0, 10, 0, 0, "e2e4 ", 0);
        EXPECT_EQ(out.lines().size(), 1u);
    }
    gameLog = nullptr;
    delete log;
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "info depth 2 score cp 0 time 0 nodes 10 hashfull 0 pv e2e4 ");
    std::remove(path.c_str());
}
