// Search statistics, the derived rates and the shared line writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "search/output.h"
#include "search/polling.h"
#include "search/statistics.h"
#include "search/tt.h"

namespace {

TEST(StatisticsTest, ClearKeepsTheShownScore) {
    Statistics s;
    EXPECT_TRUE(s.pv[0].isNull());
    EXPECT_STREQ(s.pvText, "");
    s.state = DrawState;
    s.score = 77;
    s.displayScore = -55;
    s.belowBeta = 1;
    s.multiPvIndex = 2;
    s.nodes = 1000;
    s.hashProbes = 5;
    s.tbHits = 3;
    s.elapsed = 40;
    s.gameEnd = 1;
    s.pv[0] = Move(52, 36, Pawn, NoPieceType, 0, NormalMove);
    std::strcpy(s.pvText, "e2e4 ");
    s.clear();
    EXPECT_EQ(s.state.load(), 0);
    EXPECT_EQ(s.score.load(), 0);
    EXPECT_EQ(s.nodes.load(), 0u);
    EXPECT_EQ(s.hashProbes.load(), 0u);
    EXPECT_EQ(s.tbHits.load(), 0);
    EXPECT_EQ(s.elapsed.load(), 0);
    EXPECT_EQ(s.gameEnd.load(), 0);
    EXPECT_TRUE(s.pv[0].isNull());
    EXPECT_STREQ(s.pvText, "");
    EXPECT_EQ(s.displayScore.load(), -55);
    EXPECT_EQ(s.belowBeta.load(), 1);
    EXPECT_EQ(s.multiPvIndex.load(), 2);
}

TEST(StatisticsTest, CopiesAreIndependent) {
    Statistics a;
    a.nodes = 12;
    a.depth = 4;
    std::strcpy(a.pvText, "Nf3 ");
    Statistics b = a;
    ++a.nodes;
    EXPECT_EQ(b.nodes.load(), 12u);
    EXPECT_EQ(b.depth.load(), 4);
    EXPECT_STREQ(b.pvText, "Nf3 ");
}

TEST(StatisticsTest, GameEndStates) {
    const int expected[7] = {0, 0, 0, 1, 1, 1, 1};
    for (int state = 0; state < 7; ++state) EXPECT_EQ(gameEndFlag[state], expected[state]) << state;
}

// Every rate stays defined when nothing was counted.
TEST(StatisticsTest, RatesWithoutProbesOrTime) {
    Statistics s;
    EXPECT_EQ(nodesPerSecond(s), 0u);
    EXPECT_EQ(averageThreadUsage(s), 0.0);
    s.nodes = 5000;
    s.elapsed = 50;
    s.polls = 4;
    s.threadUsage = 6;
    EXPECT_EQ(nodesPerSecond(s), 10000u);
    EXPECT_DOUBLE_EQ(averageThreadUsage(s), 1.5);
    s.elapsed = -3;
    EXPECT_EQ(nodesPerSecond(s), 0u);

    struct PercentCase {
        uint64_t part, whole;
        int expected;
    };
    const PercentCase cases[] = {{0, 0, 0}, {7, 0, 0}, {1, 3, 33}, {2, 3, 67}, {1, 2, 50}, {1, 200, 1},
                                 {1, 201, 0}, {5, 5, 100}, {0, 9, 0}};
    for (const PercentCase& c : cases) EXPECT_EQ(roundedPercent(c.part, c.whole), c.expected) << c.part << "/" << c.whole;

    while (hashTableAllocated()) freeHashTable();
    EXPECT_EQ(hashFullPermill(s.hashEntriesUsed), 0);
    s.hashEntriesUsed = 99;
    EXPECT_EQ(hashFullPermill(s.hashEntriesUsed), 0);
}

// Captures what the writer prints.
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()), savedOut_(currentOutputStream()), savedErr_(currentErrorStream()) {
        setOutputStreams(file_, file_);
    }
    ~CapturedOutput() {
        setOutputStreams(savedOut_, savedErr_);
        std::fclose(file_);
    }
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
        return s;
    }

private:
    FILE* file_;
    FILE* savedOut_;
    FILE* savedErr_;
};

TEST(OutputTest, RedirectionCanBeUndone) {
    EXPECT_EQ(currentOutputStream(), stdout);
    EXPECT_EQ(currentErrorStream(), stderr);
    {
        CapturedOutput out;
        EXPECT_NE(currentOutputStream(), stdout);
        writeLine("one");
        writeErrorLinef("%s %d", "two", 2);
        EXPECT_EQ(out.text(), "one\ntwo 2\n");
    }
    EXPECT_EQ(currentOutputStream(), stdout);
    EXPECT_EQ(currentErrorStream(), stderr);
}

TEST(OutputTest, LinesFromManyThreadsStayWhole) {
    CapturedOutput out;
    constexpr int Threads = 4, Lines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < Lines; ++i) {
                if (i % 2)
                    writeLinef("thread %d line %d with some text to make it long enough to tear", t, i);
                else
                    writeText(("thread " + std::to_string(t) + " line " + std::to_string(i) +
                               " with some text to make it long enough to tear\n")
                                  .c_str());
            }
        });
    for (std::thread& th : threads) th.join();
    std::string all = out.text();
    int count = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        std::string line = all.substr(pos, end - pos);
        int t = -1, i = -1;
        char tail[80] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %79[^\n]", &t, &i, tail), 3) << line;
        EXPECT_STREQ(tail, "with some text to make it long enough to tear");
        ++count;
        pos = end + 1;
    }
    EXPECT_EQ(count, Threads * Lines);
}

// The one rule for adding input bytes to the line buffer, shared with the main loop.
TEST(CommandBufferTest, LinesUpToTheBound) {
    static char buffer[CommandBufferSize];
    int length = 0;
    {
        CapturedOutput out;
        for (int i = 0; i < CommandBufferSize - 1; ++i) ASSERT_FALSE(appendCommandByte(buffer, length, 'a'));
        ASSERT_TRUE(appendCommandByte(buffer, length, '\n'));
        EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(CommandBufferSize - 1));
        EXPECT_EQ(length, 0);
        EXPECT_EQ(out.text(), "");
    }
    {
        CapturedOutput out;
        for (int i = 0; i < CommandBufferSize - 1; ++i) appendCommandByte(buffer, length, 'a');
        appendCommandByte(buffer, length, 'b');
        appendCommandByte(buffer, length, 'c');
        // The cut line is dropped whole: its tail never becomes a command.
        EXPECT_FALSE(appendCommandByte(buffer, length, '\n'));
        EXPECT_EQ(out.text(), "(debug) warning: command buffer full\n");
        EXPECT_FALSE(appendCommandByte(buffer, length, 's'));
        ASSERT_TRUE(appendCommandByte(buffer, length, '\n'));
        EXPECT_STREQ(buffer, "s");
    }
    // An empty line and a length left out of range by a caller.
    EXPECT_TRUE(appendCommandByte(buffer, length, '\n'));
    EXPECT_STREQ(buffer, "");
    length = CommandBufferSize + 5;
    EXPECT_FALSE(appendCommandByte(buffer, length, 'x'));
    EXPECT_EQ(length, 1);
}

}  // namespace
