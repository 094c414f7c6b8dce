// The controller: settings, searches through it, the clock and input polling.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/tables.h"
#include "driver/options.h"
#include "eval/evaltables.h"
#include "platform/platform.h"
#include "search/controller.h"
#include "search/polling.h"
#include "search/search.h"
#include "search/statistics.h"
#include "search/tt.h"

namespace {

class ControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initBitboards();
        initAttackTables();
        initEvalTables();
    }
    void SetUp() override {
        options.search.hash_table_size = 1000;
        options.search.ncpus = 1;
        controller = std::make_unique<SearchController>();
    }
    void TearDown() override { controller.reset(); }

    bool legal(Board& b, Move m) { return !m.isNull() && isLegalMove(b, m); }

    std::unique_ptr<SearchController> controller;
};

TEST_F(ControllerTest, ContemptFromTheRatingDifference) {
    struct ContemptCase {
        int diff, contempt;
    };
    const ContemptCase cases[] = {{0, 0},    {100, 0},   {-100, 0},  {101, 0},          {150, 32},
                                  {300, 64}, {-150, -32}, {-300, -64}, {2000000000, 64}, {-2000000000, -64}};
    Board b;
    for (const ContemptCase& c : cases) {
        SCOPED_TRACE(c.diff);
        controller->setRatingDiff(c.diff);
        EXPECT_EQ(controller->contempt.load(), c.contempt);
        EXPECT_EQ(controller->drawScore(b, b.side), c.diff == 0 ? 0 : c.contempt);
        EXPECT_EQ(controller->drawScore(b, oppositeColor(b.side)), c.diff == 0 ? 0 : -c.contempt);
    }
}

TEST_F(ControllerTest, HashSizeChanges) {
    EXPECT_TRUE(controller->hashEnabled);
    EXPECT_EQ(hashBucketCount(), 1000 * 1000 / 16 / 2);
    options.search.hash_table_size = 0;
    controller->resizeHashTable();
    EXPECT_FALSE(controller->hashEnabled);
    EXPECT_FALSE(hashTableAllocated());
    // A search without a table still answers.
    Board b;
    Statistics stats;
    EXPECT_TRUE(legal(b, controller->findBestMove(b, 0, 0, 0, 3, 0, 0, &stats, 0)));
    EXPECT_EQ(stats.hashProbes.load(), 0u);
    EXPECT_EQ(hashFullPermill(stats.hashEntriesUsed), 0);
    options.search.hash_table_size = 2000;
    controller->resizeHashTable();
    EXPECT_TRUE(controller->hashEnabled);
    EXPECT_EQ(hashBucketCount(), 2000 * 1000 / 16 / 2);
    // A second controller shares the table and takes no reference.
    { SearchController second; }
    EXPECT_TRUE(hashTableAllocated());
    EXPECT_EQ(hashTableReferences(), 1);
    for (int level = 0; level < 32; ++level)
        EXPECT_EQ(minSplitDepth[level], level <= 6 ? 36 : level <= 8 ? 30 : 24) << level;
}

TEST_F(ControllerTest, SearchesAgeTheTableAndClearingResetsIt) {
    Board b;
    Statistics stats;
    EXPECT_EQ(controller->age, 0);
    for (int expectedAge : {1, 2, 0, 1}) {
        Move m = controller->findBestMove(b, 0, 0, 0, 2, 0, 0, &stats, 0);
        EXPECT_TRUE(legal(b, m));
        EXPECT_EQ(controller->age, expectedAge);
    }
    EXPECT_GT(stats.nodes.load(), 0u);
    controller->clearHashTables();
    EXPECT_EQ(controller->age, 0);
    EXPECT_TRUE(controller->rootSearch->killerBlock.killers[0].isNull());
    EXPECT_EQ(controller->threadPool->count.load(), 1);
    EXPECT_EQ(controller->threadPool->workingThreads(), 1);
    EXPECT_EQ(controller->rootSearch->threadInfo, controller->threadPool->mainThread());
}

// The process clock starts near 0; make sure a request at tick 1 ms lies in the past.
int64_t clockPastStart() {
    while (tickCount() < 50) sleepMs(10);
    return static_cast<int64_t>(tickCount());
}

// The clock of a search starts when the command that asked for it arrived.
TEST_F(ControllerTest, ClockStartsAtTheRequest) {
    Board b;
    Statistics stats;
    const int64_t now = clockPastStart();
    controller->setRequestTime(1);
    controller->findBestMove(b, 0, 0, 0, 1, 0, 0, &stats, 0);
    EXPECT_EQ(controller->rootSearch->startTimeMs, 1);
    EXPECT_GE(stats.elapsed.load(), (now - 1) / 10);
    // Used once: the next search starts its own clock.
    controller->findBestMove(b, 0, 0, 0, 1, 0, 0, &stats, 0);
    EXPECT_GE(controller->rootSearch->startTimeMs, now);
    // A request time in the future is not believed.
    controller->setRequestTime(now + 100000);
    controller->findBestMove(b, 0, 0, 0, 1, 0, 0, &stats, 0);
    EXPECT_LE(controller->rootSearch->startTimeMs, static_cast<int64_t>(tickCount()));
}

// A search whose time runs out within a second polls about every 1000 nodes from its start, not
// every 10,000: the lag of a poll is no large part of a short target. Counted in polls per node,
// so it holds however fast the machine searches.
TEST_F(ControllerTest, AShortSearchPollsOftenFromItsStart) {
    Board b;
    Statistics stats;
    MoveTime plan;
    plan.targetMs = plan.latestMs = 200;
    controller->setMoveTime(plan);
    controller->findBestMove(b, 1, 20, 0, 9999, 0, 0, &stats, 0);
    const uint64_t nodes = stats.nodes.load(), polls = stats.polls.load();
    EXPECT_GE(polls * 2000, nodes) << polls << " polls in " << nodes << " nodes";
}

// Running out of time stops the search whatever the verbosity, with a legal move.
TEST_F(ControllerTest, TimeUpStopsAtEveryVerbosity) {
    clockPastStart();
    for (int searchType : {1, 2}) {
        Board b;
        Statistics stats;
        // Asked at tick 1 ms with a target of 1 cs: the first poll finds the time up.
        controller->setRequestTime(1);
        Move m = controller->findBestMove(b, searchType, 1, 0, 9999, 0, 0, &stats, 0);
        EXPECT_TRUE(legal(b, m)) << searchType;
        EXPECT_TRUE(controller->rootSearch->wasTerminated()) << searchType;
        EXPECT_LE(stats.depth.load(), 2) << searchType;
    }
}

int previousScore = 0;
bool previousFromBook = false;
bool previousEngineMove(int& score, bool& fromBook) {
    score = previousScore;
    fromBook = previousFromBook;
    return true;
}

// The clock rules of a poll: time up, the one-time grant of extra time, the easy move.
TEST_F(ControllerTest, ClockRulesOfAPoll) {
    const Move knight(62, 45, Knight, NoPieceType, 0, NormalMove);
    const Move king(60, 61, King, NoPieceType, 0, NormalMove);
    struct PollCase {
        const char* name;
        int searchType;
        int64_t target, extra, elapsed, timeAdded;
        int score, previous;
        bool book;
        int recapture, iteration;
        Move best;
        int expectedResult;
        int64_t expectedAdded;
        bool expectTerminated;
    };
    // Cases that must not stop stay a tick below their limit: the poll reads the clock once more.
    const PollCase cases[] = {
        {"within the target", 1, 100, 0, 99, 0, 0, 0, false, 0, 0, knight, 0, 0, false},
        {"time up", 1, 100, 0, 101, 0, 0, 0, false, 0, 0, knight, 1, 0, true},
        {"fixed time per move stops too", 2, 100, 0, 101, 0, 0, 0, false, 0, 0, knight, 1, 0, true},
        {"fixed depth never stops for time", 0, 1, 0, 100000, 0, 0, 0, false, 0, 0, knight, 0, 0, false},
        {"a falling score earns extra time", 1, 100, 50, 60, 0, 50, 100, false, 0, 0, knight, 0, 1, false},
        {"the extra time moves the limit", 1, 100, 50, 149, 1, 50, 100, false, 0, 0, knight, 0, 1, false},
        {"beyond the extended limit", 1, 100, 50, 151, 1, 50, 100, false, 0, 0, knight, 1, 1, true},
        {"extra time is granted once", 1, 100, 50, 60, 1, 50, 100, false, 0, 0, knight, 0, 1, false},
        {"no grant before half the target", 1, 100, 50, 49, 0, 50, 100, false, 0, 0, knight, 0, 0, false},
        {"no grant after a book move", 1, 100, 50, 60, 0, 50, 100, true, 0, 0, knight, 0, 0, false},
        {"no grant for a small drop", 1, 100, 50, 60, 0, 79, 100, false, 0, 0, knight, 0, 0, false},
        {"no grant outside -319..319", 1, 100, 50, 60, 0, 320, 400, false, 0, 0, knight, 0, 0, false},
        {"no grant without extra time", 1, 100, 0, 60, 0, 50, 100, false, 0, 0, knight, 0, 0, false},
        {"no grant at a fixed time per move", 2, 100, 50, 60, 0, 50, 100, false, 0, 0, knight, 0, 0, false},
        {"easy recapture", 1, 300, 0, 101, 0, 0, 0, false, 1, 5, knight, 1, 0, true},
        {"easy move needs a third of the target", 1, 300, 0, 99, 0, 0, 0, false, 1, 5, knight, 0, 0, false},
        {"easy move needs iteration 5", 1, 300, 0, 101, 0, 0, 0, false, 1, 4, knight, 0, 0, false},
        {"easy move needs a target of 300", 1, 299, 0, 101, 0, 0, 0, false, 1, 5, knight, 0, 0, false},
        {"easy move needs the recapture flag", 1, 300, 0, 101, 0, 0, 0, false, 0, 5, knight, 0, 0, false},
        {"no easy king move", 1, 300, 0, 101, 0, 0, 0, false, 1, 5, king, 0, 0, false},
        {"no easy move after a score drop", 1, 300, 0, 101, 0, -20, 0, false, 1, 5, knight, 0, 0, false},
        {"no easy move after a book move", 1, 300, 0, 101, 0, 0, 0, true, 1, 5, knight, 0, 0, false},
    };
    previousEngineMoveHook = previousEngineMove;
    RootSearch& r = *controller->rootSearch;
    Board b;
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        Statistics stats;
        stats.score = c.score;
        previousScore = c.previous;
        previousFromBook = c.book;
        const int64_t nowMs = static_cast<int64_t>(tickCount());
        r.statistics = &stats;
        r.terminated = 0;
        r.stopIterating = 0;
        r.stop = 0;
        r.searchType = c.searchType;
        // The table is in centiseconds; the root search keeps milliseconds.
        r.timeTargetMs = c.target * 10;
        r.extraTimeMs = c.extra * 10;
        r.timeAdded = c.timeAdded;
        r.startTimeMs = nowMs - c.elapsed * 10;
        r.lastInfoTime = nowMs / 10;
        r.recaptureFlag = c.recapture;
        r.firstMove = knight;
        r.nodeStack[0].bestMove = c.best;
        EXPECT_EQ(r.checkTime(b, c.iteration), c.expectedResult);
        EXPECT_EQ(r.timeAdded, c.expectedAdded);
        EXPECT_EQ(r.wasTerminated(), c.expectTerminated);
        EXPECT_EQ(stats.polls.load(), 1u);
        EXPECT_EQ(stats.threadUsage.load(), 1u);
        if (c.searchType != 0) {
            EXPECT_GE(stats.elapsed.load(), c.elapsed);
        }
    }
    // A terminated search answers at once.
    Statistics stats;
    r.statistics = &stats;
    r.terminated = 1;
    EXPECT_EQ(r.checkTime(b, 0), 1);
    EXPECT_EQ(stats.polls.load(), 0u);
    r.terminated = 0;
    previousEngineMoveHook = nullptr;
}

// Input polling during a search, through a pipe put in place of standard input.
class PipeInput {
public:
    PipeInput() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        savedStdin_ = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        writeEnd_ = fds[1];
    }
    ~PipeInput() {
        if (writeEnd_ >= 0) close(writeEnd_);
        dup2(savedStdin_, 0);
        close(savedStdin_);
    }
    void closeWriteEnd() {
        close(writeEnd_);
        writeEnd_ = -1;
    }
    void send(const std::string& text) { EXPECT_EQ(write(writeEnd_, text.data(), text.size()), (ssize_t)text.size()); }

private:
    int savedStdin_ = -1;
    int writeEnd_ = -1;
};

std::vector<std::string> receivedLines;
std::string stopWord;

void recordLine(const char* line, int* terminate) {
    receivedLines.emplace_back(line);
    *terminate = !stopWord.empty() && stopWord == line;
}

TEST_F(ControllerTest, PolledLinesReachTheHandler) {
    struct PollCase {
        const char* name;
        std::string input;
        std::string stop;
        std::vector<std::string> expected;
        std::string leftInBuffer;
    };
    const PollCase cases[] = {
        {"whole lines, and a move without a line end", "hello\nxboard\ne2e4", "", {"hello", "xboard", "e2e4"}, ""},
        {"usermove text without a line end", "usermove g1f3", "", {"usermove g1f3"}, ""},
        {"a partial line that is no move waits", "isrea", "", {}, "isrea"},
        {"short algebraic text is read on the root position", "Nf3", "", {"Nf3"}, ""},
        {"text that is no move on the root position waits", "Nf6", "", {}, "Nf6"},
        {"a terminating line stops the search", "stop\nquit\n", "stop", {"stop"}, ""},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        static char buffer[CommandBufferSize];
        int length = 0;
        setCommandBuffer(buffer, &length);
        receivedLines.clear();
        stopWord = c.stop;
        controller->registerCommandHandler(recordLine);
        {
            PipeInput input;
            input.send(c.input);
            Board b;
            Statistics stats;
            Move m = controller->findBestMove(b, 0, 0, 0, 2, 0, 0, &stats, 0);
            EXPECT_TRUE(legal(b, m));
            EXPECT_EQ(receivedLines, c.expected);
            EXPECT_EQ(std::string(buffer, length), c.leftInBuffer);
            EXPECT_EQ(controller->rootSearch->wasTerminated(), !c.stop.empty());
            // Bytes after a stopping line stay for the main loop.
            if (!c.stop.empty()) {
                EXPECT_TRUE(InputReader::standardInput().byteWaiting());
            }
            while (InputReader::standardInput().byteWaiting() &&
                   InputReader::standardInput().readByte() != InputReader::End) {
            }
        }
        setCommandBuffer(nullptr, nullptr);
    }
    controller->registerCommandHandler(nullptr);
}

// When the input ends during a search, the handler hears "quit" once, so a search without end stops.
TEST_F(ControllerTest, EndOfInputDuringASearch) {
    receivedLines.clear();
    stopWord = "quit";
    controller->registerCommandHandler(recordLine);
    Board b;
    {
        PipeInput input;
        input.send("ucinewgame\n");
        input.closeWriteEnd();
        Statistics stats;
        EXPECT_TRUE(legal(b, controller->findBestMove(b, 2, 999999, 0, 9999, 0, 1, &stats, 0)));
        EXPECT_TRUE(controller->rootSearch->wasTerminated());
        // Later searches are not told again.
        stopWord.clear();
        EXPECT_TRUE(legal(b, controller->findBestMove(b, 0, 0, 0, 2, 0, 1, &stats, 0)));
    }
    const std::vector<std::string> expected = {"ucinewgame", "quit"};
    EXPECT_EQ(receivedLines, expected);
    controller->registerCommandHandler(nullptr);
}

// The tables' update rules as the node search reaches them.
TEST_F(ControllerTest, BestMoveUpdates) {
    RootSearch& s = *controller->rootSearch;
    s.clearMoveTables();
    Board b;
    NodeInfo& node = s.nodeStack[2];
    NodeInfo& child = s.nodeStack[3];
    const Move quietMove(62, 45, Knight, NoPieceType, 0, NormalMove);
    const Move capture(62, 45, Knight, NoPieceType, Pawn, NormalMove);
    const Move promotion(8, 0, Pawn, Queen, 0, PromotionMove);
    const Move reply(12, 28, Pawn, NoPieceType, 0, NormalMove);

    auto open = [&](int alpha, int beta) {
        node.alpha = node.score = alpha;
        node.beta = beta;
        node.cutoffs = 0;
        node.splitPoint = nullptr;
        node.pvLength = 0;
    };
    // An improvement below beta raises alpha and takes the child's line.
    open(-50, 50);
    child.pv[3] = reply;
    child.pvLength = 1;
    EXPECT_FALSE(s.updateBestMove(b, node, node, quietMove, 10, 2));
    EXPECT_EQ(node.alpha, 10);
    EXPECT_EQ(node.pv[2], quietMove);
    EXPECT_EQ(node.pv[3], reply);
    EXPECT_EQ(node.pvLength, 2);
    EXPECT_TRUE(s.killerBlock.killers[2].isNull());
    EXPECT_EQ(s.killerBlock.history[b.side][62][45].success, 2);

    // Captures and promotions that cut off change neither killers nor history.
    for (Move m : {capture, promotion}) {
        open(-50, 50);
        EXPECT_TRUE(s.updateBestMove(b, node, node, m, 60, 2));
        EXPECT_EQ(node.cutoffs, 1);
        EXPECT_EQ(node.bestMove, m);
        EXPECT_TRUE(s.killerBlock.killers[2].isNull());
    }
    EXPECT_EQ(s.killerBlock.history[b.side][62][45].success, 2);
    EXPECT_EQ(s.killerBlock.history[b.side][8][0].success, 1);

    // A quiet cut-off becomes the killer of its ply.
    open(-50, 50);
    EXPECT_TRUE(s.updateBestMove(b, node, node, quietMove, 50, 2));
    EXPECT_EQ(s.killerBlock.killers[2], quietMove);
    EXPECT_EQ(s.killerBlock.history[b.side][62][45].success, 3);

    // The end-of-node update reads the moves the node searched.
    node.moveList[0] = reply;
    node.moveList[1] = quietMove;
    node.movesSearched = 2;
    s.updateHistory(node, quietMove, 1, b.side);
    EXPECT_EQ(s.killerBlock.history[b.side][12][28].tries, 2);
    EXPECT_EQ(s.killerBlock.history[b.side][62][45].success, 4);
    EXPECT_EQ(s.killerBlock.pieceToHistory[pieceCodes[Knight][b.side]][45], 1);

    // Clearing the tables of the controller restores them.
    controller->clearHashTables();
    EXPECT_TRUE(s.killerBlock.killers[2].isNull());
    EXPECT_EQ(s.killerBlock.history[b.side][62][45].success, 1);
}

}  // namespace
