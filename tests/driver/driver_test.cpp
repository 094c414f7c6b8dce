// The driver's pieces outside a running search: the extra time rule, the
// protocol move texts, the word reader, the command check and the runners
// of the pending list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/tables.h"
#include "driver/commands.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/pending.h"
#include "driver/ponder.h"
#include "driver/winboard.h"
#include "eval/evaltables.h"
#include "platform/platform.h"
#include "search/controller.h"
#include "search/output.h"

namespace {

// Captures what the engine writes on standard output.
class Output {
public:
    Output() : file(std::tmpfile()) { setOutputStreams(file, nullptr); }
    ~Output()
    {
        setOutputStreams(stdout, nullptr);
        std::fclose(file);
    }
    std::string text()
    {
        std::fflush(file);
        std::string s;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;)
            s += char(c);
        return s;
    }

private:
    std::FILE* file;
};

class DriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initBitboards();
        initAttackTables();
        initEvalTables();
        options.log_enabled = 0;
        if (!gameMoves)
            gameMoves = new MoveArray;
        if (!gameLog)
            gameLog = new Log;
    }
    void SetUp() override
    {
        board.reset();
        gameBoard = &board;
        gameMoves->clear();
        clearPending();
        uciMode = 0;
        traceMode = 0;
        forceMode = 0;
        analyzeMode = 0;
        pondering = 0;
        gameEnded = 0;
        uciStopCount = 0;
        uciPonderhitCount = 0;
    }
    void TearDown() override
    {
        clearPending();
        uciMode = 0;
        forceMode = 0;
        gameBoard = nullptr;
    }
    Board board;
};

}  // namespace

TEST_F(DriverTest, ExtraTimeOfATimedSearch)
{
    struct Case {
        int type, clock, target, increment, expected;
    };
    const Case cases[] = {
        {1, 1499, 100, 0, 0},     // clock too short
        {1, 1500, 100, 0, 100},   // short target: a second more
        {1, 1500, 50, 2, 100},
        {1, 1801, 300, 2, 300},   // with increment: clock above six targets
        {1, 1800, 300, 2, 0},
        {1, 3001, 300, 0, 300},   // without: above ten targets
        {1, 3000, 300, 0, 0},
        {1, 9000, 300, -1, 0},
        {0, 9000, 300, 2, 0},     // fixed depth and fixed time get none
        {2, 9000, 300, 2, 0},
        {1, 2147483647, 536870761, 0, 0},   // ten targets beyond an int: counted in 64 bits
        {1, 2147483647, 429496729, 5, 0},   // six targets beyond an int
        {1, 2147483647, 100000000, 0, 100000000},
    };
    for (const Case& c : cases) {
        timeControlType = c.type;
        ownClock = c.clock;
        timeTarget = c.target;
        timeIncrement = c.increment;
        EXPECT_EQ(calcXtraTime(), c.expected)
            << "type " << c.type << " clock " << c.clock << " target " << c.target << " inc " << c.increment;
    }
    timeControlType = 1;
}

TEST_F(DriverTest, MovesInProtocolText)
{
    struct Case {
        const char* fen;
        const char* move;
        const char* winboard;
        const char* uci;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "o-o", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "o-o-o", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "o-o-o", "e8c8"},
        {"8/1P5k/8/8/8/8/8/K7 w - - 0 1", "b7b8n", "b7b8n", "b7b8n"},
        {"8/1P5k/8/8/8/8/8/K7 w - - 0 1", "b7b8q", "b7b8q", "b7b8q"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "e5d6", "e5d6"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "g1f3", "g1f3"},
    };
    for (const Case& c : cases) {
        Board b;
        ASSERT_TRUE(parseFen(b, c.fen)) << c.fen;
        const Move m = legalMoveFromText(b, c.move);
        ASSERT_FALSE(m.isNull()) << c.move;
        char text[16];
        moveToProtocolText(b, m, text, 0);
        EXPECT_STREQ(text, c.winboard) << c.move;
        moveToProtocolText(b, m, text, 1);
        EXPECT_STREQ(text, c.uci) << c.move;
    }
}

TEST_F(DriverTest, TextToMoveGivesOnlyLegalMoves)
{
    struct Case {
        const char* text;
        bool legal;
    };
    const Case cases[] = {
        {"e2e4", true}, {"Nf3", true}, {"e4", true}, {"e2e5", false}, {"o-o", false},
        {"Ke2", false}, {"", false}, {"zz", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!textToMove(board, c.text).isNull(), c.legal) << c.text;
    Board castling;
    ASSERT_TRUE(parseFen(castling, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    for (const char* text : {"o-o", "o-o-o", "O-O", "O-O-O"})
        EXPECT_TRUE(textToMove(castling, text).isCastle()) << text;
}

TEST_F(DriverTest, NextTokenSkipsBlanksAndCutsLongWords)
{
    const std::string longWord(100, 'a');
    const std::string text = "  go\twtime  900 " + longWord + " x";
    const char* cursor = text.c_str();
    char word[TokenSize];
    std::vector<std::string> got;
    while (nextToken(cursor, word))
        got.push_back(word);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "go");
    EXPECT_EQ(got[1], "wtime");
    EXPECT_EQ(got[2], "900");
    EXPECT_EQ(got[3], std::string(TokenSize - 1, 'a'));
    EXPECT_EQ(got[4], "x");
    const char* blank = "   ";
    EXPECT_FALSE(nextToken(blank, word));
}

TEST_F(DriverTest, UciCommandCheckDuringASearch)
{
    uciMode = 1;
    struct Case {
        const char* line;
        int terminate;
        int listed;         // lines added to the pending list
        const char* output;
    };
    const Case cases[] = {
        {"isready", 0, 0, "readyok\n"},
        {"stop", 1, 1, ""},
        {"quit", 1, 1, ""},
        {"position startpos", 0, 1, ""},
        {"setoption name Hash value 16", 0, 1, ""},
    };
    for (const Case& c : cases) {
        clearPending();
        Output out;
        int terminate = -1;
        check_command(c.line, &terminate);
        EXPECT_EQ(terminate, c.terminate) << c.line;
        EXPECT_EQ(pendingCount(), c.listed) << c.line;
        EXPECT_EQ(out.text(), c.output) << c.line;
        if (c.listed) {
            EXPECT_EQ(pendingAt(0), c.line);
        }
    }
    EXPECT_EQ(uciStopCount, 1);
}

TEST_F(DriverTest, WinboardCommandCheckDuringASearch)
{
    struct Case {
        const char* line;
        int terminate;
        int listed;
    };
    const Case cases[] = {
        {"time 4500", 0, 0},
        {"otim 3000", 0, 0},
        {"post", 0, 0},
        {"ping 7", 0, 1},        // answered after the engine's move
        {"new", 1, 1},
        {"undo", 1, 1},
        {"quit", 1, 1},
        {"end", 1, 1},
        {"force", 1, 0},
        {"bogus text", 0, 0},
        {"e2e5", 0, 1},          // no legal move: answered after the search
        {"e2e4", 1, 1},          // a move while the engine thinks on its own time
        {"usermove e2e4", 1, 1},
        {"1. e2e4", 1, 1},       // a move number in front
        {"3... e2e5", 0, 1},
        {"hello", 0, 1},         // no move at all: run after the search, as outside one
    };
    for (const Case& c : cases) {
        clearPending();
        forceMode = 0;
        int terminate = -1;
        check_command(c.line, &terminate);
        EXPECT_EQ(terminate, c.terminate) << c.line;
        EXPECT_EQ(pendingCount(), c.listed) << c.line;
    }
    EXPECT_EQ(ownClock, 4500);
    EXPECT_EQ(opponentClock, 3000);
    EXPECT_EQ(postOutput, 1);

    Output out;
    int terminate = -1;
    check_command(".", &terminate);
    EXPECT_EQ(terminate, 0);
    EXPECT_EQ(out.text().rfind("stat01: ", 0), 0u) << out.text();
}

TEST_F(DriverTest, PendingLinesRunInArrivalOrderUntilTheListIsEmpty)
{
    Output out;
    addPending("ping 1");
    addPending("ping 2");
    addPending("ping 3");
    EXPECT_EQ(pendingCount(), 3);
    EXPECT_TRUE(do_pending(board));
    EXPECT_EQ(pendingCount(), 0);
    EXPECT_EQ(out.text(), "pong 1\npong 2\npong 3\n");
}

TEST_F(DriverTest, QuitAndEndStayListedUntilTheMainLoopEnds)
{
    for (const char* word : {"quit", "end"}) {
        clearPending();
        Output out;
        addPending("ping 1");
        addPending(word);
        addPending("ping 2");
        EXPECT_FALSE(do_pending(board)) << word;
        EXPECT_EQ(out.text(), "pong 1\n");
        ASSERT_EQ(pendingCount(), 1);
        EXPECT_EQ(pendingAt(0), "ping 2");

        // The analysis runner and the reply cycle's runner leave the word first.
        clearPending();
        addPending("ping 3");
        addPending(word);
        EXPECT_EQ(do_all_pending(board), 2) << word;
        ASSERT_EQ(pendingCount(), 1);
        EXPECT_EQ(pendingAt(0), word);
        clearPending();
        addPending(word);
        EXPECT_EQ(runPendingUntilMove(board), 1) << word;
        EXPECT_EQ(takeFirstPending(), word);
    }
}

// A line taken off the list is the line now being run: a search it starts counts its time from
// when the line came, not from the line that was run before it.
TEST_F(DriverTest, ALineTakenOffTheListCarriesItsOwnArrival)
{
    clearPending();
    const int64_t listed = int64_t(tickCount());
    addPending("e2e4");
    addPending("ping 1");
    setCommandArrivalTime(listed - 60000);   // the line that started the reply cycle, a minute ago
    EXPECT_EQ(takeFirstPending(), "e2e4");
    EXPECT_GE(commandArrivalTime(), listed);
    setCommandArrivalTime(listed - 60000);
    Output out;
    EXPECT_EQ(runPendingUntilMove(board), 0);
    EXPECT_GE(commandArrivalTime(), listed);
}

TEST_F(DriverTest, RunPendingUntilMoveStopsBeforeMovesAndGameEnds)
{
    struct Case {
        const char* stopper;
        int result;
    };
    const Case cases[] = {
        {"e2e4", 2}, {"usermove e2e4", 2}, {"Nf3", 2}, {"result 1-0", 1}, {"new", 1}, {"resign", 1},
    };
    for (const Case& c : cases) {
        clearPending();
        Output out;
        addPending("ping 1");
        addPending(c.stopper);
        addPending("ping 2");
        EXPECT_EQ(runPendingUntilMove(board), c.result) << c.stopper;
        EXPECT_EQ(out.text(), "pong 1\n") << c.stopper;
        ASSERT_EQ(pendingCount(), 2);
        EXPECT_EQ(pendingAt(0), c.stopper);
        EXPECT_EQ(pendingAt(1), "ping 2");
    }
    EXPECT_EQ(takeFirstPending(), "resign");
    EXPECT_EQ(pendingAt(5), "");
}

TEST_F(DriverTest, UciOptionValuesAreHeldToTheirRanges)
{
    uciMode = 1;
    struct Case {
        const char* line;
        int Options::*top;          // a field of the record itself, or
        int SearchOptions::*field;  // one of the search options
        int expected;
    };
    const Case cases[] = {
        {"setoption name MultiPV value 500", nullptr, &SearchOptions::MultiPV, 10},
        {"setoption name MultiPV value 0", nullptr, &SearchOptions::MultiPV, 1},
        {"setoption name MultiPV value 4", nullptr, &SearchOptions::MultiPV, 4},
        {"setoption name Threads value 1000", nullptr, &SearchOptions::ncpus, 16},
        {"setoption name Threads value -2", nullptr, &SearchOptions::ncpus, 1},
        {"setoption name Threads value 1", nullptr, &SearchOptions::ncpus, 1},
        // Megabytes times 1000 in 64 bits: no overflow into a small or negative size.
        {"setoption name Hash value 99999999999", nullptr, &SearchOptions::hash_table_size, 1000 * 1000},
        {"setoption name Hash value 4294967297", nullptr, &SearchOptions::hash_table_size, 1000 * 1000},
        {"setoption name Hash value -5", nullptr, &SearchOptions::hash_table_size, 4 * 1000},
        {"setoption name Hash value 32", nullptr, &SearchOptions::hash_table_size, 32 * 1000},
        {"setoption name Hash value abc", nullptr, &SearchOptions::hash_table_size, 4 * 1000},
        {"setoption name NalimovCache value 77", nullptr, &SearchOptions::tb_cache_size, 32 * 1000},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(do_command(c.line, board)) << c.line;
        EXPECT_EQ(options.search.*c.field, c.expected) << c.line;
    }
    do_command("setoption name MultiPV value 1", board);
    do_command("setoption name Hash value 8", board);

    do_command("setoption name Ponder value true", board);
    EXPECT_EQ(easyMode, 0);
    do_command("setoption name Ponder value false", board);
    EXPECT_EQ(easyMode, 1);
    do_command("setoption name NalimovPath value /tmp/tb", board);
    EXPECT_EQ(options.search.tablebase_location, "/tmp/tb");
    options.search.tablebase_location.clear();
    // Cut short: no value.
    do_command("setoption name OwnBook", board);
    EXPECT_EQ(options.book.book_enabled, 0);
    do_command("setoption name OwnBook value true", board);
    EXPECT_EQ(options.book.book_enabled, 1);
}

TEST_F(DriverTest, UciPositionSetsUpTheGameAndItsHistory)
{
    uciMode = 1;
    Output out;
    EXPECT_TRUE(do_command("position startpos moves e2e4 e7e5", board));
    EXPECT_EQ(gameMoves->count(), 2);
    EXPECT_EQ(board.sideToMove(), White);
    EXPECT_STREQ((*gameMoves)[0].san.c_str(), "");

    EXPECT_TRUE(do_command("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4", board));
    EXPECT_EQ(gameMoves->count(), 1);
    EXPECT_EQ(board.sideToMove(), Black);
    EXPECT_EQ(out.text(), "");

    // A FEN that cannot be read leaves the game as it was.
    const uint64_t before = board.hashCode();
    EXPECT_TRUE(do_command("position fen 4k3/8/8/8/8/8/8/8 w - - 0 1 moves e7e5", board));
    EXPECT_EQ(board.hashCode(), before);
    EXPECT_EQ(gameMoves->count(), 1);
    EXPECT_EQ(out.text(), "info string illegal position: 4k3/8/8/8/8/8/8/8 w - - 0 1\n");

    // Neither startpos nor fen: nothing changes.
    EXPECT_TRUE(do_command("position whatever moves e7e5", board));
    EXPECT_EQ(board.hashCode(), before);
}

TEST_F(DriverTest, UciGoReadsTheClocksOfTheSideToMove)
{
    uciMode = 1;
    SearchController controller;   // no command handler: the search reads no input
    searchController = &controller;
    constexpr int Unset = -7;      // a value of an earlier "go"
    struct Case {
        const char* fen;
        const char* go;
        int own, opponent, increment, type, movesToGo;
    };
    // A field the "go" leaves out is not there (0): no value of the earlier one stays.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "go depth 1 wtime 900 btime 800", 80, 90, 0, 0, -1},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "go depth 1 wtime 900 btime 800 winc 2000 binc 5000", 90, 80, 2, 0, -1},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "go depth 1 winc 2000 binc 5999 movestogo 7", 0, 0, 5, 0, 7},
        // Unknown words are skipped one at a time; a value word at the end has nothing to read.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "go searchmoves e2e4 depth 1 wtime", 0, 0, 0, 0, -1},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "go movetime 30 depth", 0, 0, 0, 2, -1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(parseFen(board, c.fen));
        ownClock = opponentClock = timeIncrement = Unset;
        Output out;
        EXPECT_TRUE(do_command(c.go, board)) << c.go;
        EXPECT_EQ(ownClock, c.own) << c.go;
        EXPECT_EQ(opponentClock, c.opponent) << c.go;
        EXPECT_EQ(timeIncrement, c.increment) << c.go;
        EXPECT_EQ(timeControlType, c.type) << c.go;
        EXPECT_EQ(movesToGo, c.movesToGo) << c.go;
        const std::string text = out.text();
        EXPECT_NE(text.find("bestmove "), std::string::npos) << text;
    }
    searchController = nullptr;
}
