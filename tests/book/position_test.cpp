// Position learning: "position.bin" created, re-created and refused; the slot layout read back with
// plain reads; moves the probed board does not allow; the driver's store after a score jump, and a
// search that meets the learned entry.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "book/bytes.h"
#include "book/learning.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "eval/evaltables.h"
#include "eval/kpk.h"
#include "search/controller.h"
#include "search/output.h"
#include "search/search.h"
#include "search/tt.h"
#include "tests/book/bookfixture.h"
#include "tests/book/drivergame.h"

namespace {

constexpr size_t FileSize = 524300;

size_t slotOffset(uint64_t key) { return 12 + 16 * size_t(key & 0x7FFF); }

class PositionLearningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initBoardTables();
        initEvalTables();
        saved = options;
        options.log_enabled = 1;
        newGameObjects();
    }
    void TearDown() override
    {
        positionLearningProbeHook = nullptr;
        delete positionLearning;
        positionLearning = nullptr;
        freeGameObjects();
        options = saved;
    }
    std::string logText()
    {
        const std::vector<unsigned char> bytes = readBytes(dir.file("tolvex.log"));
        return std::string(bytes.begin(), bytes.end());
    }

    ProgramDir dir;
    Options saved;
};

}  // namespace

TEST_F(PositionLearningTest, MissingBrokenShortAndUncreatableFiles)
{
    {
        StreamCapture out(1);
        PositionLearning learning;
        EXPECT_TRUE(learning.isOpen());
        EXPECT_EQ(out.text(), "Creating new position.bin\n");
    }
    EXPECT_NE(logText().find("creating position.bin\n"), std::string::npos);
    std::vector<unsigned char> bytes = readBytes(dir.file("position.bin"));
    ASSERT_EQ(bytes.size(), FileSize);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), long(FileSize - 1));

    struct Case {
        const char* name;
        std::vector<unsigned char> file;
    };
    std::vector<unsigned char> version9(FileSize, 0x55);
    version9[0] = 9;
    for (const Case& c : {Case{"version 9", version9}, Case{"short", std::vector<unsigned char>(1000, 10)},
                          Case{"empty", {}}}) {
        SCOPED_TRACE(c.name);
        writeBytes(dir.file("position.bin"), c.file);
        StreamCapture out(1);
        PositionLearning learning;
        EXPECT_TRUE(learning.isOpen());
        EXPECT_EQ(learning.recreations(), 1);
        EXPECT_EQ(out.text(), "Creating new position.bin\n");
        PositionLearnEntry e;
        EXPECT_FALSE(learning.probe(boardAfter({}), 0x5555555555555555ull, e));
        out.restore();
        bytes = readBytes(dir.file("position.bin"));
        ASSERT_EQ(bytes.size(), FileSize);
        EXPECT_EQ(bytes[0], 10);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), long(FileSize - 1));
    }

    // A file that can be neither opened nor created: the system's text, and learning stays off.
    const std::string saved = programPath;
    programPath = dir.file("no-such-dir/tolvex");
    {
        StreamCapture err(2);
        PositionLearning learning;
        EXPECT_FALSE(learning.isOpen());
        EXPECT_EQ(err.text(), "create failed " + dir.file("no-such-dir/position.bin") + " No such file or directory\n");
        PositionLearnEntry e;
        e.key = 1;
        learning.store(boardAfter({}), e);
        EXPECT_FALSE(learning.probe(boardAfter({}), 1, e));
    }
    programPath = saved;
}

// Engines started at once in one directory (a GUI's engine match) all find no file and make it; none
// may have the file it maps emptied under it. Each child maps, reads and writes the whole table.
TEST_F(PositionLearningTest, EnginesStartedAtOnceInOneDirectoryAllOpenTheFile)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        std::remove(dir.file("position.bin").c_str());
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 8; ++i) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(go[1]);
                char c;
                (void)!read(go[0], &c, 1);
                (void)!std::freopen("/dev/null", "w", stdout);
                PositionLearning learning;
                const Board start = boardAfter({});
                PositionLearnEntry e;
                for (uint64_t key = 0; key < 0x8000; ++key) {
                    learning.probe(start, key, e);
                    e.key = key | uint64_t(i + 1) << 40;
                    learning.store(start, e);
                }
                _exit(learning.isOpen() ? 0 : 1);
            }
            children.push_back(pid);
        }
        close(go[0]);
        close(go[1]);
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
    }
    const std::vector<unsigned char> bytes = readBytes(dir.file("position.bin"));
    ASSERT_EQ(bytes.size(), FileSize);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(listDirectoryFiles(dir.path()), (std::vector<std::string>{"position.bin", "tolvex.log"}));
}

TEST_F(PositionLearningTest, SlotLayoutCollisionsAndMovesTheBoardRefuses)
{
    std::remove(dir.file("position.bin").c_str());
    const Board start = boardAfter({});
    const uint64_t key = 0x0123456789AB1234ull;
    {
        StreamCapture out(1);
        PositionLearning learning;
        ASSERT_TRUE(learning.isOpen());
        PositionLearnEntry e;
        e.key = key;
        e.score = -300;
        e.depth = 96;
        e.flags = 0x22;
        e.move = moveOn(start, "g1f3");
        learning.store(start, e);

        PositionLearnEntry found;
        found.key = 77;
        ASSERT_TRUE(learning.probe(start, key, found));
        EXPECT_EQ(found.key, 77u);  // the caller's key is left alone
        EXPECT_EQ(found.score, -300);
        EXPECT_EQ(found.depth, 96);
        EXPECT_EQ(found.flags, 0x22);
        EXPECT_EQ(found.move, moveOn(start, "g1f3"));
        EXPECT_FALSE(learning.probe(start, key ^ (uint64_t(1) << 40), found));

        // The same low 15 bits: the later store takes the slot.
        e.key = key ^ (uint64_t(1) << 20);
        e.move = moveOn(start, "e2e4");
        learning.store(start, e);
        EXPECT_FALSE(learning.probe(start, key, found));
        ASSERT_TRUE(learning.probe(start, e.key, found));
        EXPECT_EQ(found.move, moveOn(start, "e2e4"));
    }
    // Little-endian, in the writer's order: score, depth, flags, start, destination, promotion, key.
    std::vector<unsigned char> bytes = readBytes(dir.file("position.bin"));
    const unsigned char* p = &bytes[slotOffset(key)];
    const Move e4 = moveOn(start, "e2e4");
    EXPECT_EQ(int16_t(readLE16(p)), -300);
    EXPECT_EQ(readLE16(p + 2), 96);
    EXPECT_EQ(p[4], 0x22);
    EXPECT_EQ(p[5], e4.from());
    EXPECT_EQ(p[6], e4.to());
    EXPECT_EQ(p[7], NoPieceType);
    EXPECT_EQ(readLE64(p + 8), key ^ (uint64_t(1) << 20));

    // Bytes that make no move on the probed board are no entry.
    struct Case {
        const char* name;
        int from, to, promotion;
    };
    const uint64_t stored = key ^ (uint64_t(1) << 20);
    for (const Case& c : {Case{"start off the board", 200, 36, 7}, Case{"destination off the board", 52, 64, 7},
                          Case{"no such promotion", 52, 36, 9}, Case{"from an empty square", 36, 28, 7},
                          Case{"a pawn three squares", 52, 28, 7}, Case{"no move", 127, 127, 7}}) {
        SCOPED_TRACE(c.name);
        bytes[slotOffset(stored) + 5] = uint8_t(c.from);
        bytes[slotOffset(stored) + 6] = uint8_t(c.to);
        bytes[slotOffset(stored) + 7] = uint8_t(c.promotion);
        writeBytes(dir.file("position.bin"), bytes);
        PositionLearning learning;
        PositionLearnEntry found;
        EXPECT_FALSE(learning.probe(start, stored, found));
    }
}

TEST_F(PositionLearningTest, TheDriverStoresAScoreJumpAndTheSearchMeetsIt)
{
    options.search.use_tablebases = 0;
    options.book.book_enabled = 0;
    std::FILE* out = std::tmpfile();
    setOutputStreams(out, out);
    {
        StreamCapture quiet(1);
        delayedInit();
    }
    ASSERT_NE(positionLearning, nullptr);

    // The engine's score moves from 0 to +1.56 between its moves at depth 8: the position before
    // its second move is learned with that move.
    Board board;
    sendSearchedMove(board, "e2e4", 0, 8);
    execute_move(board, moveOn(board, "e7e5"));
    const Board before = board;
    sendSearchedMove(board, "g1f3", 100, 8);
    setOutputStreams(stdout, stderr);
    std::fclose(out);

    const uint64_t key = repetitionHashKey(before, 0);
    const std::vector<unsigned char> bytes = readBytes(dir.file("position.bin"));
    const unsigned char* p = &bytes[slotOffset(key)];
    const Move nf3 = moveOn(before, "g1f3");
    EXPECT_EQ(int16_t(readLE16(p)), 100);
    EXPECT_EQ(readLE16(p + 2), 96);
    EXPECT_EQ(p[4], ExactBound | 0x20);
    EXPECT_EQ(p[5], nf3.from());
    EXPECT_EQ(p[6], nf3.to());
    EXPECT_EQ(p[7], NoPieceType);
    EXPECT_EQ(readLE64(p + 8), key);
    EXPECT_NE(logText().find("learning position, score =  +1.56 depth = 8\n"), std::string::npos) << logText();
    // The search's probe reads the same slot.
    HashEntry e;
    ASSERT_TRUE(positionLearningProbeHook && positionLearningProbeHook(before, key, e));
    EXPECT_EQ(e.score(), 100);
    EXPECT_EQ(e.depth(), 96);
    EXPECT_EQ(e.bestMove(before), nf3);

    // A learned exact score says 1.a3 wins: the search finds it only while learning is on.
    loadBitbases();
    const Board start;
    const Board afterA3 = boardAfter({"a2a3"});
    PositionLearnEntry learned;
    learned.key = repetitionHashKey(afterA3, 0);
    learned.score = -3000;
    learned.depth = 12 * 20;
    learned.flags = ExactBound | 0x20;
    learned.move = moveOn(afterA3, "e7e5");
    positionLearning->store(afterA3, learned);
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        options.learning.position_learning = on;
        SearchController controller;
        controller.clearHashTables();
        Statistics stats;
        const Move m = controller.findBestMove(start, 0, 0, 0, 3, 0, 0, &stats, 0);
        EXPECT_EQ(m == moveOn(start, "a2a3"), on == 1);
        if (on) {
            EXPECT_GE(stats.score, 2000);
        }
    }
}

TEST_F(PositionLearningTest, TheThresholdIsTheOptionsValueInEngineUnits)
{
    options.search.use_tablebases = 0;
    options.book.book_enabled = 0;
    {
        StreamCapture quiet(1);
        delayedInit();
    }
    ASSERT_NE(positionLearning, nullptr);
    struct Case {
        int field;  // as the options reader holds it: "...threshold=50" in the file gives 32
        int jump;
        bool stored;
    };
    for (const Case c : {Case{21, 21, false}, Case{21, 22, true}, Case{32, 25, false}, Case{32, 33, true}}) {
        SCOPED_TRACE(c.field * 1000 + c.jump);
        options.learning.position_learning_threshold = c.field;
        gameLog->clear();
        std::FILE* out = std::tmpfile();
        setOutputStreams(out, out);
        Board board;
        sendSearchedMove(board, "e2e4", 0, 8);
        execute_move(board, moveOn(board, "e7e5"));
        const uint64_t key = repetitionHashKey(board, 0);
        sendSearchedMove(board, "g1f3", c.jump, 8);
        const std::vector<unsigned char> bytes = readBytes(dir.file("position.bin"));
        EXPECT_EQ(readLE64(&bytes[slotOffset(key) + 8]) == key, c.stored);
        // Forget it for the next case.
        PositionLearnEntry blank;
        blank.key = key ^ (uint64_t(1) << 40);
        positionLearning->store(board, blank);
        setOutputStreams(stdout, stderr);
        std::fclose(out);
    }
}
