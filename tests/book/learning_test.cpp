// Result and score learning through the driver: Winboard games with "go", "rating" and "result"
// against a fixture book, and the book file's learned bytes read back with plain reads.
#include <cmath>
#include <cstdio>
#include <map>

#include "book/book.h"
#include "book/bytes.h"
#include "driver/commands.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "driver/winboard.h"
#include "eval/evaltables.h"
#include "search/output.h"
#include "tests/book/bookfixture.h"
#include "tests/book/drivergame.h"
#include "tools/bookmake/bookwriter.h"

namespace {

// The fixture book's positions, each with its weighted moves (recommendation field 4) in the
// order the choice meets them; the engine always takes the first (the random value is 0).
struct BookLine {
    std::vector<const char*> before;
    std::vector<const char*> moves;
    const char* unweighted = nullptr;  // a further entry with recommendation 0
};
const BookLine Lines[] = {
    {{}, {"e2e4", "d2d4", "c2c4", "g1f3"}},                       // 4 candidates
    {{"e2e4"}, {"e7e5", "c7c5"}},                                 // 2
    {{"e2e4", "e7e5"}, {"g1f3", "f1c4", "b1c3"}},                 // 3
    {{"e2e4", "e7e5", "g1f3"}, {"b8c6"}, "d7d6"},                 // 1: forced by the book
    {{"e2e4", "e7e5", "g1f3", "b8c6"}, {"f1b5"}},                 // 1
    {{"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"}, {"a7a6", "g8f6", "f8c5", "d7d6"}},  // 4
};

Board positionOf(const std::vector<const char*>& moves)
{
    Board b;
    for (const char* m : moves)
        b.doMove(moveOn(b, m));
    return b;
}

// The offset of a position's entry for a move in the book file, found with plain reads.
long entryOffset(const std::vector<unsigned char>& file, const std::vector<const char*>& before, const char* move)
{
    const Board b = positionOf(before);
    const int index = bookMoveIndex(b, moveOn(b, move));
    const int pages = file[1];
    const long size = long(readLE32(&file[2])), slots = long(readLE32(&file[6]));
    for (int p = 0; p < pages; ++p)
        for (long off = 12 + 2 * slots; off + 17 <= size; off += 17) {
            const unsigned char* e = &file[size_t(p * size + off)];
            if (readLE64(e) == b.hashCode() && e[9] == index)
                return p * size + off;
        }
    return -1;
}

class LearningGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        initBoardTables();
        initEvalTables();
    }

    // Each case of a table is a game of its own.
    void startGame()
    {
        board.reset();
        saved = options;
        savedRandom = bookRandom;
        bookRandom = [] { return 0; };
        options.log_enabled = 1;
        options.store_games = 1;
        gamesFilePath = dir.file("games.pgn");
        output = std::tmpfile();
        setOutputStreams(output, output);
        newGameObjects();
        computerPlaysWhite = 0;  // as after "new": the engine's colour comes from the side it moves for
        ownRating = opponentRating = 0;
        lastBookInfo.clear();
    }
    void endGame()
    {
        delete openingBook;
        openingBook = nullptr;
        freeGameObjects();
        setOutputStreams(stdout, stderr);
        std::fclose(output);
        options = saved;
        bookRandom = savedRandom;
        gamesFilePath.clear();
    }

    // Writes the fixture book; `learned` sets the learned-result byte of one entry.
    void writeBook(const char* learnedMove = nullptr, uint8_t learnedByte = 0)
    {
        BookWriter w;
        std::string error;
        for (const BookLine& line : Lines) {
            const Board b = positionOf(line.before);
            for (const char* m : line.moves)
                ASSERT_TRUE(w.addMove(b, moveOn(b, m), 10, 4, 0, error)) << error;
            if (line.unweighted) {
                ASSERT_TRUE(w.addMove(b, moveOn(b, line.unweighted), 10, 0, 0, error)) << error;
            }
        }
        ASSERT_TRUE(w.write(dir.file("book.bin"), error)) << error;
        if (learnedMove) {
            std::vector<unsigned char> file = readBytes(dir.file("book.bin"));
            const long off = entryOffset(file, {"e2e4", "e7e5", "g1f3", "b8c6"}, learnedMove);
            ASSERT_GE(off, 0);
            file[size_t(off + 16)] = learnedByte;
            writeBytes(dir.file("book.bin"), file);
        }
        openingBook = new OpeningBook;
        ASSERT_TRUE(openingBook->isOpen());
    }

    // Plays a ply: "b:" the engine's move from the book through "go" (checked to be this move),
    // "o:" the opponent's move, "s:" the engine's move from a search with the given score and depth.
    void play(const std::string& ply, int score = 0, int depth = 0)
    {
        const std::string move = ply.substr(2);
        if (ply[0] == 'o') {
            execute_move(board, moveOn(board, move.c_str()));
        } else if (ply[0] == 'b') {
            Move moves[OpeningBook::MaxBookMoves];
            int weights[OpeningBook::MaxBookMoves];
            ASSERT_GT(openingBook->getBookMoves(board, moves, weights), 0) << move;
            const Move expected = moveOn(board, move.c_str());
            ASSERT_TRUE(do_command("go", board));
            EXPECT_EQ(lastMove, expected) << move;
        } else {
            sendSearchedMove(board, move.c_str(), score, depth);
        }
    }

    int learnedResult(const std::vector<const char*>& before, const char* move, uint8_t* byte = nullptr)
    {
        const std::vector<unsigned char> file = readBytes(dir.file("book.bin"));
        const long off = entryOffset(file, before, move);
        EXPECT_GE(off, 0) << move;
        if (off < 0)
            return 99;
        if (byte)
            *byte = file[size_t(off + 16)];
        const int v = file[size_t(off + 16)] & 0x7F;
        return v & 0x40 ? v - 128 : v;
    }

    float learnedScore(const std::vector<const char*>& before, const char* move)
    {
        const std::vector<unsigned char> file = readBytes(dir.file("book.bin"));
        const long off = entryOffset(file, before, move);
        EXPECT_GE(off, 0) << move;
        return off < 0 ? NAN : readLEFloat(&file[size_t(off + 12)]);
    }

    std::string logText()
    {
        const std::vector<unsigned char> bytes = readBytes(dir.file("tolvex.log"));
        return std::string(bytes.begin(), bytes.end());
    }

    ProgramDir dir;
    Board board;
    Options saved;
    int (*savedRandom)() = nullptr;
    std::FILE* output = nullptr;
};

const std::vector<const char*> P0 = {}, P1 = {"e2e4"}, P2 = {"e2e4", "e7e5"}, P3 = {"e2e4", "e7e5", "g1f3"},
                               P4 = {"e2e4", "e7e5", "g1f3", "b8c6"},
                               P5 = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"};

const std::vector<std::string> WhiteGame = {"b:e2e4", "o:e7e5", "b:g1f3", "o:b8c6", "b:f1b5", "o:a7a6"};
const std::vector<std::string> BlackGame = {"o:e2e4", "b:e7e5", "o:g1f3", "b:b8c6", "o:f1b5", "b:a7a6"};

}  // namespace

TEST_F(LearningGame, ResultLearningCases)
{
    struct Entry {
        std::vector<const char*> before;
        const char* move;
        int value;
    };
    struct Case {
        const char* name;
        std::vector<std::string> plies;
        const char* rating;
        const char* result;
        const char* learnedMove;  // an entry of P4 that starts with a learned result
        uint8_t learnedByte;
        std::vector<Entry> expect;
        int fileValueDuringGame = 99;  // written into P4's Bb5 entry before the result (99: not)
    };
    const Case cases[] = {
        {"Black wins at equal ratings: +1 for its last book move, which had a choice", BlackGame, "rating 2000 2000",
         "result 0-1 {White resigns}", nullptr, 0, {{P5, "a7a6", 1}, {P3, "b8c6", 0}, {P1, "e7e5", 0}}},
        {"a draw against 100 above learns nothing", WhiteGame, "rating 2000 2100", "result 1/2-1/2", nullptr, 0,
         {{P4, "f1b5", 0}, {P2, "g1f3", 0}, {P0, "e2e4", 0}}},
        {"a draw against 101 above: +1 as White, walking past the forced Bb5 to Nf3", WhiteGame, "rating 2000 2101",
         "result 1/2-1/2", nullptr, 0, {{P4, "f1b5", 1}, {P2, "g1f3", 1}, {P0, "e2e4", 0}}},
        {"a draw against 101 above: -1 as Black", BlackGame, "rating 2000 2101", "result 1/2-1/2", nullptr, 0,
         {{P5, "a7a6", -1}}},
        {"an opponent 251 below teaches nothing", WhiteGame, "rating 2251 2000", "result 1-0", nullptr, 0,
         {{P4, "f1b5", 0}, {P2, "g1f3", 0}}},
        {"the forced Nc6 and the chosen e5 as Black", {"o:e2e4", "b:e7e5", "o:g1f3", "b:b8c6", "o:f1c4", "s:g8f6"},
         "rating 2000 2000", "result 0-1", nullptr, 0, {{P3, "b8c6", 1}, {P1, "e7e5", 1}}},
        {"the game's first entry learns too", {"b:e2e4", "o:d7d5", "s:e4d5"}, "rating 2000 2000", "result 1-0",
         nullptr, 0, {{P0, "e2e4", 1}}},
        {"+63 stays, bit 7 is kept", WhiteGame, "rating 2000 2000", "result 1-0", "f1b5", 0xBF,
         {{P4, "f1b5", 63}, {P2, "g1f3", 1}}},
        {"-63 stays", WhiteGame, "rating 2000 2000", "result 0-1", "f1b5", 0x41, {{P4, "f1b5", -63}, {P2, "g1f3", -1}}},
        {"the step goes onto the value in the file now", WhiteGame, "rating 2000 2000", "result 1-0", nullptr, 0,
         {{P4, "f1b5", 6}, {P2, "g1f3", 1}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startGame();
        writeBook(c.learnedMove, c.learnedByte);
        ASSERT_TRUE(do_command(c.rating, board));
        for (const std::string& ply : c.plies)
            play(ply);
        if (c.fileValueDuringGame != 99) {
            std::vector<unsigned char> file = readBytes(dir.file("book.bin"));
            file[size_t(entryOffset(file, P4, "f1b5") + 16)] = uint8_t(c.fileValueDuringGame);
            writeBytes(dir.file("book.bin"), file);
        }
        ASSERT_TRUE(do_command(c.result, board));
        for (const Entry& e : c.expect)
            EXPECT_EQ(learnedResult(e.before, e.move), e.value) << e.move;
        if (c.learnedByte == 0xBF) {
            uint8_t byte = 0;
            learnedResult(P4, "f1b5", &byte);
            EXPECT_EQ(byte, 0xBF);
            EXPECT_NE(logText().find("current value = 63, new value = 63"), std::string::npos) << logText();
        }
        endGame();
    }
}

TEST_F(LearningGame, ScoreLearningCases)
{
    // After 1.e4 (chosen among 4) e5 2.Nf3 (among 3) Nf6 the engine leaves the book.
    const std::vector<std::string> opening = {"b:e2e4", "o:e7e5", "b:g1f3", "o:g8f6"};
    const std::vector<std::string> engineMoves = {"b1c3", "f1b5", "e1g1", "d2d3", "c1g5", "h2h3"};
    const std::vector<std::string> replies = {"b8c6", "f8b4", "e8g8", "d7d6", "c8g4", "h7h6"};
    struct Case {
        const char* name;
        int score, depth;
        float lastBook, bookBefore;  // after the fifth move out of the book (and unchanged after the sixth)
    };
    const Case cases[] = {
        {"+128: the last book move gets +2.0, the one before it +2.0 / 4", 128, 7, 2.0f, 0.5f},
        {"-640: ten pawns down", -640, 7, -10.0f, -2.5f},
        {"below the threshold of 33 hundredths of a pawn (21 units)", 20, 7, 0.0f, 0.0f},
        {"at the threshold", -21, 7, -21.0f / 64, -21.0f / 64 / 4},
        {"a search below the least depth", 128, 6, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startGame();
        writeBook();
        for (const std::string& ply : opening)
            play(ply);
        for (size_t i = 0; i < engineMoves.size(); ++i) {
            play("s:" + engineMoves[i], c.score, c.depth);
            // Learning happens at the fifth move out of the book and at no other.
            const bool learned = i >= 4;
            EXPECT_FLOAT_EQ(learnedScore(P2, "g1f3"), learned ? c.lastBook : 0.0f) << i;
            EXPECT_FLOAT_EQ(learnedScore(P0, "e2e4"), learned ? c.bookBefore : 0.0f) << i;
            play("o:" + replies[i]);
        }
        if (c.score == -640) {
            // The move learned out of the book while score learning is on.
            Move moves[OpeningBook::MaxBookMoves];
            int weights[OpeningBook::MaxBookMoves];
            const Board b = positionOf(P2);
            const int n = openingBook->getBookMoves(b, moves, weights);
            EXPECT_EQ(n, 2);
            for (int i = 0; i < n; ++i)
                EXPECT_NE(moves[i], moveOn(b, "g1f3"));
        }
        if (c.score == 128 && c.depth == 7) {
            const std::string log = logText();
            EXPECT_NE(log.find("learning\n"), std::string::npos);
            EXPECT_NE(log.find("factor =    2.00\n"), std::string::npos) << log;
            EXPECT_NE(log.find("factor =    0.50\n"), std::string::npos) << log;
        }
        endGame();
    }
}
