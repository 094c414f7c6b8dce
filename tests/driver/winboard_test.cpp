// The Winboard services on their own: option text, help text, position checks
// and FEN of set-up positions, the board editor, take-backs, draw offers and
// the move-text test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/tables.h"
#include "driver/drawundo.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/winboard.h"
#include "search/controller.h"
#include "search/output.h"

namespace {

// Output of the engine's writer during one call, as lines.
class Capture {
public:
    Capture() : file(std::tmpfile()) { setOutputStreams(file, nullptr); }
    ~Capture() {
        setOutputStreams(stdout, nullptr);
        if (file) std::fclose(file);
    }
    std::vector<std::string> lines() {
        std::fflush(file);
        std::rewind(file);
        std::vector<std::string> out;
        std::string line;
        for (int c; (c = std::fgetc(file)) != EOF;) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += char(c);
            }
        }
        if (!line.empty()) out.push_back(line);
        return out;
    }

private:
    std::FILE* file;
};

class WinboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initBitboards();
        initAttackTables();
        options.log_enabled = 0;
        gameMoves = new MoveArray;
        gameLog = new Log;
    }
    static void TearDownTestSuite() {
        delete gameMoves;
        gameMoves = nullptr;
        delete gameLog;
        gameLog = nullptr;
    }
    void SetUp() override {
        gameMoves->clear();
        gameLog->clear();
        gameEnded = 0;
        lastMove = NullMove;
        lastMoveSan[0] = '\0';
    }

    // A move of the game as the driver records it: log, board, history.
    void play(Board& board, const char* text) {
        const Move m = legalMoveFromText(board, text);
        ASSERT_FALSE(m.isNull()) << text;
        gameLog->addMove(board, m, text, nullptr, nullptr);
        BoardState st;
        board.saveState(st);
        board.doMove(m);
        gameMoves->addMove(board, st, m, text);
    }
};

Board fromFen(const char* fen) {
    Board b;
    EXPECT_TRUE(parseFen(b, fen)) << fen;
    return b;
}

}  // namespace

TEST_F(WinboardTest, OptionCommandSetsKnownKeysOnly) {
    struct Case {
        const char* text;
        int canResign, hashSize;   // expected after starting from 1 / 8000
    };
    const Case cases[] = {
        {"search.can_resign=false", 0, 8000},
        {"search.can_resign=true", 1, 8000},
        {"search.can_resign=TRUE", 0, 8000},          // only the exact word turns it on
        {"search.hash_table_size=32000", 1, 32000},
        {"search.hash_table_size=abc", 1, 8000},      // unreadable: unchanged
        {"search.hash_table_size=", 1, 8000},
        {"search.can_resign", 1, 8000},               // no '=': nothing
        {"book.random=5", 1, 8000},                   // unknown key
        {"search.can_resign=false search.hash_table_size=5", 0, 8000},   // the blank starts the next key
        {"search.hash_table_size=16000\tx=1", 1, 16000},
        {"search.hash_table_size=99999999999", 1, 1000000},  // beyond any table: the largest, not overflowed
        {"", 1, 8000},
    };
    for (const Case& c : cases) {
        options.search.can_resign = 1;
        options.search.hash_table_size = 8000;
        parseOptionCommand(c.text);
        EXPECT_EQ(options.search.can_resign, c.canResign) << c.text;
        EXPECT_EQ(options.search.hash_table_size, c.hashSize) << c.text;
    }
    options.search.can_resign = 1;
    options.search.hash_table_size = 8000;
}

TEST_F(WinboardTest, HelpTextHasItsLinesAndStCountsSeconds) {
    std::vector<std::string> lines;
    {
        Capture out;
        printHelp();
        lines = out.lines();
    }
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines.front(), "analyze:         enter Winboard analyze mode");
    EXPECT_EQ(lines[27], "st <x>:          limit thinking to x seconds");
    EXPECT_EQ(lines[31], "test <file> <seconds> <early exit> <# moves> <-v> <outfile>: ");
    EXPECT_EQ(lines.back(), "eval <file>:     evaluate a FEN position.");
}

TEST_F(WinboardTest, PlayablePositions) {
    struct Case {
        const char* fen;
        bool playable;
    };
    // parseFen refuses most of these itself; the check must agree for boards made by hand.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", true},     // the side to move may be in check
        {"4k3/8/8/8/8/8/8/4K2R b - - 0 1", true},
        {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1", false},    // the side not to move in check
    };
    for (const Case& c : cases) {
        Board b;
        if (parseFen(b, c.fen)) EXPECT_EQ(positionIsPlayable(b), c.playable) << c.fen;
        else EXPECT_FALSE(c.playable) << c.fen;
    }
    struct HandMade {
        std::vector<std::pair<Square, Piece>> men;
        bool playable;
        const char* why;
    };
    const HandMade boards[] = {
        {{{60, pieceCode(King, White)}}, false, "no black king"},
        {{{60, pieceCode(King, White)}, {4, pieceCode(King, Black)}, {62, pieceCode(King, White)}}, false,
         "two white kings"},
        {{{60, pieceCode(King, White)}, {4, pieceCode(King, Black)}, {0, pieceCode(Pawn, White)}}, false,
         "pawn on the eighth rank"},
        {{{60, pieceCode(King, White)}, {4, pieceCode(King, Black)}, {63, pieceCode(Pawn, Black)}}, false,
         "pawn on the first rank"},
        {{{60, pieceCode(King, White)}, {4, pieceCode(King, Black)}, {12, pieceCode(Pawn, White)}}, true,
         "pawn on the seventh rank"},
    };
    for (const HandMade& h : boards) {
        Board b;
        for (Square sq = 0; sq < 64; ++sq) b.contents[sq] = 0;
        for (auto [sq, code] : h.men) b.contents[sq] = code;
        b.updateDerivedState();
        EXPECT_EQ(positionIsPlayable(b), h.playable) << h.why;
    }
}

TEST_F(WinboardTest, FenOfAPositionReadsBackTheSame) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1",
        "8/8/8/4k3/8/8/8/4K2Q w - - 0 1",
    };
    for (const char* fen : fens) {
        const Board b = fromFen(fen);
        EXPECT_EQ(positionToFen(b), fen);
        Board back;
        ASSERT_TRUE(parseFen(back, positionToFen(b).c_str())) << fen;
        EXPECT_EQ(back.hashCode(), b.hashCode()) << fen;
    }
}

TEST_F(WinboardTest, EditorSequences) {
    struct Case {
        std::vector<std::string> lines;
        const char* placement;   // expected men; null: refused, board as before
        const char* castling;
    };
    const Case cases[] = {
        {{"#", "Ke1", "Ra1", "Rh1", "black", "Ke8", "."}, "4k3/8/8/8/8/8/8/R3K2R", "KQ"},
        {{"#", "Ke1", "Ra1", "c", "Ke8", "Rh8", "."}, "4k2r/8/8/8/8/8/8/R3K3", "Qk"},
        {{"#", "Ke1", "c", "Ke8", "."}, "4k3/8/8/8/8/8/8/4K3", "-"},
        {{"#", "Kd1", "Ra1", "Rh1", "c", "Ke8", "Ra8", "."}, "r3k3/8/8/8/8/8/8/R2K3R", "q"},
        // "c" then the letter p gives a Black pawn; letters give no colour of their own.
        {{"#", "Ke1", "c", "pe5", "ke8", "c", "Pd4", "."}, "4k3/8/8/4p3/3P4/8/8/4K3", "-"},
        // Lines not understood and squares off the board are ignored; "#" empties
        // again; the end of the input ends the sequence like ".".
        {{"Qz9", "xe4", "hello", "#", "Ke1", "black", "Kh8", "Qa"}, "7k/8/8/8/8/8/8/4K3", "-"},
        // Refused: no black king; two white kings; a pawn on the last rank; the side not to move in check.
        {{"#", "Ke1", "."}, nullptr, nullptr},
        {{"#", "Ke1", "Kh1", "black", "Ke8", "."}, nullptr, nullptr},
        {{"#", "Ke1", "Pe8", "black", "Ka8", "."}, nullptr, nullptr},
        {{"#", "Ke1", "black", "Ke8", "pd1", "."}, nullptr, nullptr},
        {{"#", "Ke1", "Pa2", "Pb2", "Pc2", "Pd2", "Pe2", "Pf2", "Pg2", "Ph2", "Pa3", "black", "Ke8", "."}, nullptr,
         nullptr},   // nine pawns
    };
    for (const Case& c : cases) {
        const std::string where = c.lines[1] + " " + c.lines[2];
        for (const char* start : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                                  "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"}) {
            gameMoves->clear();
            gameLog->clear();
            Board board = fromFen(start);
            play(board, board.side == White ? "d2d4" : "d7d5");   // a game record the editor must replace
            const Color side = board.side;
            const uint64_t before = board.hashCode();
            size_t next = 0;
            std::vector<std::string> out;
            {
                Capture capture;
                editBoard(
                    [&](std::string& line) {
                        if (next == c.lines.size()) return false;
                        line = c.lines[next++];
                        return true;
                    },
                    board);
                out = capture.lines();
            }
            if (c.placement == nullptr) {
                EXPECT_EQ(board.hashCode(), before) << where;
                ASSERT_EQ(out.size(), 1u) << where;
                EXPECT_EQ(out[0], "tellusererror Illegal position");
                EXPECT_EQ(gameMoves->count(), 1) << where;
                continue;
            }
            EXPECT_TRUE(out.empty()) << where;
            // The side to move stays; no en-passant square, no earlier positions.
            const std::string fen =
                std::string(c.placement) + (side == White ? " w " : " b ") + c.castling + " - 0 1";
            EXPECT_EQ(positionToFen(board), fen) << where;
            EXPECT_EQ(board.hashCode(), fromFen(fen.c_str()).hashCode()) << where;
            EXPECT_EQ(board.keyCount(), 1) << where;
            // A new game record.
            EXPECT_EQ(gameMoves->count(), 0) << where;
            EXPECT_EQ(gameLog->current(), 0) << where;
            EXPECT_TRUE(lastMove.isNull()) << where;
            EXPECT_EQ(std::string(setboardFen), fen) << where;
        }
    }
}

TEST_F(WinboardTest, SetUpPositionRefusesWhatCannotBePlayed) {
    Board board;
    play(board, "e2e4");
    const uint64_t before = board.hashCode();
    const std::string tooLong = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" + std::string(100, ' ') + "1";
    for (const std::string& fen : {tooLong, std::string("4k3/8/8/8/8/8/8/4K2X b - - 0 1"),
                                   std::string("4k2R/8/8/8/8/8/8/4K3 w - - 0 1"), std::string("")}) {
        Capture capture;
        EXPECT_FALSE(setUpPosition(fen.c_str(), board)) << fen;
        EXPECT_EQ(board.hashCode(), before) << fen;
        EXPECT_EQ(gameMoves->count(), 1) << fen;
        const auto out = capture.lines();
        ASSERT_EQ(out.size(), 1u) << fen;
        EXPECT_EQ(out[0], "tellusererror Illegal position");
    }
    const char* fen = "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3";
    EXPECT_TRUE(setUpPosition(fen, board));
    EXPECT_EQ(board.hashCode(), fromFen(fen).hashCode());
    EXPECT_EQ(board.keyCount(), 1);
    EXPECT_EQ(gameMoves->count(), 0);
    EXPECT_EQ(gameLog->current(), 0);
    // The record holds the position as set up: the counters start again.
    EXPECT_EQ(std::string(setboardFen), "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 1");
    // The en-passant capture the FEN allows is there.
    EXPECT_FALSE(legalMoveFromText(board, "e5d6").isNull());
}

// A position given in a lenient form is recorded in standard form, which PGN readers accept.
TEST_F(WinboardTest, SetUpPositionRecordsTheStandardFen) {
    const struct {
        const char* given;
        const char* recorded;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR B KQkq e3 x y",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"4k3/8/8/8/8/8/4P3/4K3 W - - 0 1", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 12 40", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
        {"4k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"},
    };
    for (const auto& c : cases) {
        Board board;
        Capture capture;
        ASSERT_TRUE(setUpPosition(c.given, board)) << c.given;
        EXPECT_EQ(std::string(setboardFen), c.recorded) << c.given;
        EXPECT_EQ(fromFen(c.recorded).hashCode(), board.hashCode()) << c.given;
    }
}

// Take-backs go back move by move to the start of the record and no further,
// and never unmake a move the board does not hold.
TEST_F(WinboardTest, TakeBackStopsAtTheStartOfTheRecord) {
    Board board;
    const Board start = board;
    const char* moves[] = {"e2e4", "d7d5", "e4d5", "g8f6", "f1b5", "c7c6", "d5c6", "d8d2", "b1d2", "b7c6"};
    std::vector<uint64_t> hashes{board.hashCode()};
    for (const char* m : moves) {
        play(board, m);
        hashes.push_back(board.hashCode());
    }
    for (int i = 9; i >= 0; --i) {
        gameEnded = 1;
        takeBack(board);
        EXPECT_EQ(board.hashCode(), hashes[i]) << i;
        EXPECT_EQ(board.computeHash(), hashes[i]) << i;
        EXPECT_EQ(gameMoves->count(), i);
        EXPECT_EQ(gameEnded, 0);
        if (i > 0)
            EXPECT_EQ(std::string(lastMoveSan), moves[i - 1]);
        else
            EXPECT_TRUE(lastMove.isNull());
    }
    for (int extra = 0; extra < 3; ++extra) takeBack(board);
    EXPECT_EQ(board.hashCode(), start.hashCode());
    EXPECT_EQ(board.keyCount(), 1);
    EXPECT_FALSE(legalMoveFromText(board, "e2e4").isNull());

    // A log that no longer belongs to the board (a position set up without
    // clearing it): nothing is unmade.
    play(board, "e2e4");
    play(board, "e7e5");
    Board other = fromFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    const uint64_t otherHash = other.hashCode();
    takeBack(other);
    EXPECT_EQ(other.hashCode(), otherHash);
    EXPECT_EQ(other.computeHash(), otherHash);
}

TEST_F(WinboardTest, DrawOffers) {
    struct Case {
        const char* fen;
        int lastScore, ownClock, opponentClock, increment;
        bool engineWhite, accept;
        const char* why;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 10000, 0, 0, 0, false, false, "no search yet"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", -500, 0, 0, 0, false, true, "lone king"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 500, 0, 0, 0, true, false, "the engine has the rook"},
        {"4kb2/8/8/8/8/8/8/R3K3 w - - 0 1", -100, 0, 0, 0, false, true, "king and bishop"},
        {"4kn2/8/8/8/8/8/8/R3K3 w - - 0 1", -100, 0, 0, 0, false, true, "king and knight"},
        {"4kn2/8/8/8/8/8/8/R3K3 w - - 0 1", -100, 9000, 5000, 0, false, false, "the opponent is short of time"},
        {"4kn2/8/8/8/8/8/8/R3K3 w - - 0 1", -100, 9000, 5000, 2, false, true, "short of time, with increment"},
        {"3rk3/8/8/8/8/8/8/R3K3 w - - 0 1", 63, 0, 0, 0, true, true, "equal pawnless ending"},
        {"3rk3/8/8/8/8/8/8/R3K3 w - - 0 1", 64, 0, 0, 0, true, false, "equal pawnless ending, engine better"},
        {"3rk3/8/8/8/8/8/8/RN2K3 w - - 0 1", 0, 0, 0, 0, false, false, "unequal, unknown rating"},
        {"4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1", -300, 0, 0, 0, true, false, "pawns, unknown rating"},
    };
    for (const Case& c : cases) {
        const Board board = fromFen(c.fen);
        lastSearchScore = c.lastScore;
        ownClock = c.ownClock;
        opponentClock = c.opponentClock;
        timeIncrement = c.increment;
        computerPlaysWhite = c.engineWhite;
        ownRating = opponentRating = 0;
        EXPECT_EQ(accept_draw(board), c.accept) << c.why;
    }
    ownClock = opponentClock = timeIncrement = 0;
}

// With ratings 2400 (engine) and 2600 the threshold is -16: accepted when the
// draw score exceeds the last score by more than -16.
TEST_F(WinboardTest, DrawOfferThresholdFromTheRatings) {
    options.search.hash_table_size = 1000;
    SearchController controller;
    searchController = &controller;
    ownRating = 2400;
    opponentRating = 2600;
    controller.setRatingDiff(opponentRating - ownRating);
    computerPlaysWhite = 1;
    const Board board = fromFen("4k3/4p3/8/8/8/8/4P3/4K3 b - - 0 1");
    Board asEngine(board);
    asEngine.setSideToMove(White);
    const int drawScore = controller.drawScore(asEngine, White);
    struct Case {
        int lastScore;
        bool accept;
    };
    for (const Case& c : {Case{drawScore + 15, true}, Case{drawScore + 16, false}, Case{drawScore - 100, true},
                          Case{drawScore + 200, false}}) {
        lastSearchScore = c.lastScore;
        EXPECT_EQ(accept_draw(board), c.accept) << c.lastScore - drawScore;
    }
    // The board itself is not touched (the side to move stays Black).
    EXPECT_EQ(board.side, Black);
    searchController = nullptr;
    ownRating = opponentRating = 0;
    options.search.hash_table_size = 8000;
}

// Numbers from the interface are held to what their use can take: hostile ratings, clocks and
// levels used to overflow the draw decision, the time-target cap and the extra time.
TEST_F(WinboardTest, ClockLevelAndRatingNumbersAreHeld) {
    Board board;
    struct Case {
        const char* line;
        int* field;
        int expected;
    };
    const Case cases[] = {
        {"rating -2147483648 0", &ownRating, 0},
        {"rating 0 100000000", &opponentRating, 10000},
        {"rating 2400 2600", &opponentRating, 2600},
        {"time -2147483648", &ownClock, 0},
        {"time 2147483647", &ownClock, 864000000},
        {"time 12345", &ownClock, 12345},
        {"otim -2147483648", &opponentClock, 0},
        {"level 0 2147483647 2147483647", &levelMinutes, 100000},
        {"level 0 2147483647 2147483647", &timeIncrement, 86400},
        {"level -5 -5 -5", &levelMoves, 0},
        {"level 2147483647 5 0", &levelMoves, 10000},
        {"level 40 5 2", &timeIncrement, 2},
    };
    for (const Case& c : cases) {
        if (std::string(c.line).rfind("rating", 0) == 0) winboardRating(c.line, board);
        else if (std::string(c.line).rfind("time", 0) == 0) winboardTime(c.line, board);
        else if (std::string(c.line).rfind("otim", 0) == 0) winboardOtim(c.line, board);
        else winboardLevel(c.line, board);
        EXPECT_EQ(*c.field, c.expected) << c.line;
    }
    // With held ratings the draw decision's threshold is a plain number.
    ownRating = 0;
    opponentRating = 10000;
    lastSearchScore = -300;
    EXPECT_FALSE(accept_draw(fromFen("4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1")));
    ownRating = opponentRating = 0;
    ownClock = opponentClock = timeIncrement = levelMoves = levelMinutes = 0;
    timeControlType = 1;
}

// Every "level" sets each field it carries, whatever the one before it set: a base in minutes or
// minutes:seconds, an increment in seconds with a fraction. Played in order, from a stale 40/5+2.
TEST_F(WinboardTest, LevelSetsEveryFieldItCarries) {
    Board board;
    struct Case {
        const char* line;
        int moves, minutes, seconds, increment;
        int64_t incrementMs;
    };
    const Case cases[] = {
        {"level 40 5 2", 40, 5, 0, 2, 2000},
        {"level 0 0:30 0", 0, 0, 30, 0, 0},
        {"level 0 0:01 0.01", 0, 0, 1, 0, 10},
        {"level 0 2:05 1.5", 0, 2, 5, 1, 1500},
        {"level 0 1 .25", 0, 1, 0, 0, 250},
        {"level 0 90:75 0.0005", 0, 91, 15, 0, 0},   // seconds beyond a minute carry; a fraction below 1 ms drops
        {"level 40 5 2", 40, 5, 0, 2, 2000},
        {"level 0 x y", 0, 5, 0, 2, 2000},            // an unreadable field keeps its value
        {"level 30", 30, 5, 0, 2, 2000},              // so does a missing one
        {"level 0 0:05 -3", 0, 0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        winboardLevel(c.line, board);
        EXPECT_EQ(levelMoves, c.moves) << c.line;
        EXPECT_EQ(levelMinutes, c.minutes) << c.line;
        EXPECT_EQ(levelSeconds, c.seconds) << c.line;
        EXPECT_EQ(timeIncrement, c.increment) << c.line;
        EXPECT_EQ(timeIncrementMs, c.incrementMs) << c.line;
    }
    levelMoves = levelMinutes = levelSeconds = timeIncrement = 0;
    timeIncrementMs = 0;
}

TEST_F(WinboardTest, MoveTexts) {
    const Board board;
    struct Case {
        const char* text;
        bool move;
    };
    const Case cases[] = {
        {"e2e4", true},   {"e2e5", true},  // shape only: legality comes later
        {"a1h8q", true},  {"O-O", true},   {"o-o-o", true}, {"Nf3", true}, {"e4", true},
        {"Nf6", false},   {"e5", false},   {"help", false}, {"", false},   {"?", false},
        {"playother", false}, {"1.", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isMove(board, c.text), c.move) << c.text;
}
