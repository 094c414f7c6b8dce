// Position learning: "position.bin" created, re-created and refused; the slot layout read back with
// plain reads; moves the probed board does not allow and scores out of range; the driver's store
// after a score jump, and a search that meets the learned entry; the file changed under an open
// table, and the temporaries of an interrupted creation.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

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

// A 12-byte header and 32768 slots of 16 bytes: 12 + 524288 = 524300.
constexpr size_t FileSize = 524300;

// The low 15 bits of the key pick the slot, so keys that differ only in higher bits share one. For
// 0x0123456789AB1234 they are 0x1234 = 4660, and the slot starts at 12 + 16 * 4660 = 74572.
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
    // The engine's start-up with neither the book nor the tablebases, its messages kept off the output.
    void initWithoutBookOrTables()
    {
        options.search.use_tablebases = 0;
        options.book.book_enabled = 0;
        StreamCapture quiet(1);
        delayedInit();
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
        // Each round begins without the file, so all eight children compete to create it.
        std::remove(dir.file("position.bin").c_str());
        // The pipe is a starting gate. The children block in read until every write end is closed,
        // which happens once the parent has forked them all and closed its own.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 8; ++i) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // A child that kept its inherited write end open would hold back the end of file
                // that it and the others are waiting for.
                close(go[1]);
                char c;
                (void)!read(go[0], &c, 1);
                (void)!std::freopen("/dev/null", "w", stdout);
                PositionLearning learning;
                const Board start = boardAfter({});
                PositionLearnEntry e;
                // The 32768 keys cover each slot once, so the child touches every page of the
                // mapping.
                for (uint64_t key = 0; key < 0x8000; ++key) {
                    learning.probe(start, key, e);
                    // Bits 40 and up carry the child's number. The slot stays the same for all the
                    // children while the full keys differ, so they write over one another's
                    // entries.
                    e.key = key | uint64_t(i + 1) << 40;
                    learning.store(start, e);
                }
                // Leaves at once, without running exit handlers or flushing output buffers that
                // were copied from the parent.
                _exit(learning.isOpen() ? 0 : 1);
            }
            children.push_back(pid);
        }
        close(go[0]);
        close(go[1]);
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // Touching a mapped page whose file has been cut shorter kills the process with a
            // signal. WIFEXITED is then false, and the status shows which signal it was.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
    }
    const std::vector<unsigned char> bytes = readBytes(dir.file("position.bin"));
    ASSERT_EQ(bytes.size(), FileSize);
    EXPECT_EQ(bytes[0], 10);
    // Whatever the competing engines used while creating the file, no other file may be left
    // behind.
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
        // A negative score checks that the sign survives the 16-bit field.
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
        // Bit 40 does not take part in choosing the slot, so this probe lands on the stored entry
        // and must refuse it by comparing the whole key.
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
    // The learning object has been destroyed by now, and the slot holds the second entry, since
    // that one replaced the first.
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
    // The key in the slot still matches in all these cases, so only the check of the move itself
    // can refuse the entry. The pawn case goes from 52 to 28, a distance of 24 or three ranks of
    // eight squares.
    for (const Case& c : {Case{"start off the board", 200, 36, 7}, Case{"destination off the board", 52, 64, 7},
                          Case{"no such promotion", 52, 36, 9}, Case{"from an empty square", 36, 28, 7},
                          Case{"a pawn three squares", 52, 28, 7}, Case{"no move", 127, 127, 7}}) {
        SCOPED_TRACE(c.name);
        bytes[slotOffset(stored) + 5] = uint8_t(c.from);
        bytes[slotOffset(stored) + 6] = uint8_t(c.to);
        bytes[slotOffset(stored) + 7] = uint8_t(c.promotion);
        writeBytes(dir.file("position.bin"), bytes);
        // A new object for each case, so that the bytes just written are read from a freshly
        // opened file.
        PositionLearning learning;
        PositionLearnEntry found;
        EXPECT_FALSE(learning.probe(start, stored, found));
    }
}

TEST_F(PositionLearningTest, TheDriverStoresAScoreJumpAndTheSearchMeetsIt)
{
    std::FILE* out = std::tmpfile();
    setOutputStreams(out, out);
    initWithoutBookOrTables();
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
    initWithoutBookOrTables();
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

// A learned score the search cannot have (a damaged or crafted file) is no entry; the range's own
// ends are.
TEST_F(PositionLearningTest, AScoreOutsideTheSearchRangeIsAMiss)
{
    const Board start = boardAfter({});
    const Move e4 = moveOn(start, "e2e4");
    std::vector<unsigned char> bytes(FileSize, 0);
    bytes[0] = 10;
    struct Case {
        int score;
        bool hit;
    };
    const Case cases[] = {{-32768, false}, {-10001, false}, {10001, false}, {32767, false},
                          {-10000, true},  {10000, true},   {0, true},      {9990, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uint64_t key = 0x1000 + i;
        unsigned char* p = &bytes[slotOffset(key)];
        writeLE16(p, uint16_t(int16_t(cases[i].score)));
        writeLE16(p + 2, 120);
        p[4] = ExactBound | 0x20;
        p[5] = uint8_t(e4.from());
        p[6] = uint8_t(e4.to());
        p[7] = NoPieceType;
        writeLE64(p + 8, key);
    }
    writeBytes(dir.file("position.bin"), bytes);
    PositionLearning learning;
    ASSERT_TRUE(learning.isOpen());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].score);
        PositionLearnEntry found;
        EXPECT_EQ(learning.probe(start, 0x1000 + i, found), cases[i].hit);
        if (cases[i].hit) {
            EXPECT_EQ(found.score, cases[i].score);
        }
    }
}

// The search meets a learned exact score far beyond a mate after 1.a3: it neither posts it nor
// stops early on it.
TEST_F(PositionLearningTest, TheSearchIgnoresALearnedScoreBeyondTheRange)
{
    initWithoutBookOrTables();
    ASSERT_NE(positionLearning, nullptr);
    loadBitbases();
    const Board start;
    const Board afterA3 = boardAfter({"a2a3"});
    const uint64_t key = repetitionHashKey(afterA3, 0);
    // Written as a damaged file holds it: score -32768 for Black, so +32768 for White at the root.
    std::vector<unsigned char> bytes = readBytes(dir.file("position.bin"));
    unsigned char* p = &bytes[slotOffset(key)];
    const Move e5 = moveOn(afterA3, "e7e5");
    writeLE16(p, 0x8000);
    writeLE16(p + 2, 12 * 20);
    p[4] = ExactBound | 0x20;
    p[5] = uint8_t(e5.from());
    p[6] = uint8_t(e5.to());
    p[7] = NoPieceType;
    writeLE64(p + 8, key);
    delete positionLearning;
    writeBytes(dir.file("position.bin"), bytes);
    positionLearning = new PositionLearning;
    options.learning.position_learning = 1;
    SearchController controller;
    controller.clearHashTables();
    Statistics stats;
    const Move m = controller.findBestMove(start, 0, 0, 0, 5, 0, 0, &stats, 0);
    EXPECT_FALSE(m.isNull());
    EXPECT_LT(std::abs(int(stats.score)), 1000);
    EXPECT_EQ(int(stats.depth), 5);
}

// A start killed between writing a new position.bin and renaming it into place leaves the
// temporary beside it: the next start removes it, unless its process still runs.
TEST_F(PositionLearningTest, AStaleTemporaryOfAnInterruptedStartIsRemoved)
{
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = "position.bin." + std::to_string(gone) + ".0.tmp";
    const std::string running = "position.bin." + std::to_string(getppid()) + ".3.tmp";
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {{dead, true},
                          {running, false},
                          {"position.bin.notes.tmp", false},
                          {"position.bin." + std::to_string(gone) + ".tmp", false},
                          {"book.bin." + std::to_string(gone) + ".0.tmp", false},
                          {"position.bin." + std::to_string(gone) + ".0.tmp.keep", false}};
    for (const Case& c : cases)
        writeBytes(dir.file(c.name), std::vector<unsigned char>(100, 1));
    {
        StreamCapture out(1);
        PositionLearning learning;
        EXPECT_TRUE(learning.isOpen());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!std::filesystem::exists(dir.file(c.name)), c.removed);
    }
}

// The file changed under an open table: no probe touches the file, and the change is seen between
// searches (refresh) and before a store, which then go to the file now at the path.
TEST_F(PositionLearningTest, AFileChangedUnderTheTableIsOpenedAgain)
{
    const Board start = boardAfter({});
    const uint64_t oldKey = 0xAAAA00000000000Full, newKey = 0xBBBB000000000123ull;
    std::vector<unsigned char> replacement(FileSize, 0);
    replacement[0] = 10;
    {
        const Move d4 = moveOn(start, "d2d4");
        unsigned char* p = &replacement[slotOffset(newKey)];
        writeLE16(p, 55);
        writeLE16(p + 2, 96);
        p[4] = ExactBound;
        p[5] = uint8_t(d4.from());
        p[6] = uint8_t(d4.to());
        p[7] = NoPieceType;
        writeLE64(p + 8, newKey);
    }
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        bool madeAnew;     // "Creating new position.bin"
        bool newEntry;     // the replacement's entry is found afterwards
    };
    const Case cases[] = {
        {"emptied in place", [](const std::string& f) { std::filesystem::resize_file(f, 0); }, true, false},
        {"cut short", [](const std::string& f) { std::filesystem::resize_file(f, 1000); }, true, false},
        // Made anew and stamped at once, as a file this table made before.
        {"removed", [](const std::string& f) { std::filesystem::remove(f); }, false, false},
        {"replaced by a rename",
         [&](const std::string& f) {
             writeBytes(f + ".new", replacement);
             std::filesystem::rename(f + ".new", f);
         },
         false, true},
    };
    for (const Case& c : cases) {
        for (const bool byStore : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byStore ? ", seen by a store" : ", seen between searches"));
            std::remove(dir.file("position.bin").c_str());
            StreamCapture out(1);
            StreamCapture err(2);
            PositionLearning learning;
            const bool opened = learning.isOpen();
            PositionLearnEntry e;
            e.key = oldKey;
            e.score = 40;
            e.depth = 96;
            e.flags = ExactBound;
            e.move = moveOn(start, "e2e4");
            learning.store(start, e);
            const std::string before = out.text();
            c.change(dir.file("position.bin"));
            PositionLearnEntry found;
            const bool oldBeforeRefresh = learning.probe(start, oldKey, found);  // read in, not the file
            PositionLearnEntry other = e;
            other.key = 0x1234;
            if (byStore)
                learning.store(start, other);
            else
                learning.refresh();
            const std::string said = err.text();
            const std::string made = out.text().substr(before.size());
            const bool openAfter = learning.isOpen();
            const bool oldAfter = learning.probe(start, oldKey, found);
            const bool newAfter = learning.probe(start, newKey, found);
            learning.refresh();  // no change since: nothing more is said
            learning.store(start, other);
            const std::string saidAtEnd = err.text();
            out.restore();
            err.restore();
            EXPECT_TRUE(opened);
            EXPECT_TRUE(oldBeforeRefresh);
            EXPECT_EQ(said, "Warning: position.bin changed while in use; opening it again\n");
            EXPECT_EQ(saidAtEnd, said);
            EXPECT_EQ(made, c.madeAnew ? "Creating new position.bin\n" : "");
            EXPECT_TRUE(openAfter);
            EXPECT_FALSE(oldAfter);
            EXPECT_EQ(newAfter, c.newEntry);
            const std::vector<unsigned char> bytes = readBytes(dir.file("position.bin"));
            ASSERT_EQ(bytes.size(), FileSize);
            EXPECT_EQ(bytes[0], 10);
            EXPECT_EQ(readLE64(&bytes[slotOffset(other.key) + 8]), other.key);
            EXPECT_EQ(readLE64(&bytes[slotOffset(newKey) + 8]) == newKey, c.newEntry);
        }
    }
}
