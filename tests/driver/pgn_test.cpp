#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/notation.h"
#include "driver/eco.h"
#include "driver/engine.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/pgn.h"
#include "driver/winboard.h"
#include "search/output.h"
#include "tests/driver/suite.h"
#include "tests/driver/pgnread.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Plays SAN moves on `board` into the history and, when given, the game log,
// the way the driver records a game.
void play(Board& board, MoveArray& history, const std::string& moves, Log* log = nullptr)
{
    std::istringstream in(moves);
    std::string san;
    while (in >> san) {
        const Move m = legalMoveFromText(board, san.c_str());
        ASSERT_FALSE(m.isNull()) << san;
        char text[16];
        moveToSan(board, m, text);
        if (log)
            log->addMove(board, m, text, nullptr, nullptr);
        BoardState state;
        board.saveState(state);
        board.doMove(m);
        history.addMove(board, state, m, text);
    }
}

// A long game without repetitions of our choosing: the n-th legal move in a
// fixed pseudo-random order, until mate, stalemate or the length asked for.
std::string longGame(int halfMoves, unsigned seed)
{
    Board board;
    std::string moves;
    for (int i = 0; i < halfMoves; ++i) {
        Move list[MaxMoves];
        const int n = generateLegalMoves(board, list);
        if (n == 0)
            break;
        seed = seed * 1103515245u + 12345u;
        const Move m = list[(seed >> 16) % n];
        char text[16];
        moveToSan(board, m, text);
        moves += std::string(text) + " ";
        board.doMove(m);
    }
    return moves;
}

class PgnWriterTest : public testing::Test {
protected:
    static void SetUpTestSuite() { initBoardTablesOnce(); }

    std::string write(const MoveArray& history, const char* result, const PgnTags& tags)
    {
        std::ostringstream out;
        EXPECT_TRUE(writePgn(out, history, result, tags));
        return out.str();
    }
};

TEST_F(PgnWriterTest, WritesTagsAnEmptyLineAndNumberedMoves)
{
    Board board;
    MoveArray history;
    play(board, history, "e4 e5 Nf3 Nc6 Bb5 a6 Bxc6 dxc6 O-O");
    PgnTags tags;
    addTag(tags, "Event", "?");
    addTag(tags, "ECO", "C69");
    EXPECT_EQ(write(history, "*", tags),
              "[Event \"?\"]\n"
              "[ECO \"C69\"]\n"
              "\n"
              "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxc6 dxc6 5. O-O *\n"
              "\n");
}

TEST_F(PgnWriterTest, TagValuesEscapeQuotesAndBackslashes)
{
    MoveArray history;
    PgnTags tags;
    addTag(tags, "White", "Bob \"the\" Builder");
    addTag(tags, "Black", "C:\\engines\\x");
    const std::string text = write(history, "*", tags);
    EXPECT_NE(text.find("[White \"Bob \\\"the\\\" Builder\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Black \"C:\\\\engines\\\\x\"]\n"), std::string::npos) << text;
    std::string error;
    const auto games = readPgnFile(text, error);
    ASSERT_EQ(games.size(), 1u) << error;
    EXPECT_EQ(games[0].tag("White"), "Bob \"the\" Builder");
    EXPECT_EQ(games[0].tag("Black"), "C:\\engines\\x");
}

TEST_F(PgnWriterTest, ResultTextsGiveAValidTagAndMovetextEnd)
{
    struct Case {
        const char* text;
        const char* tag;
        const char* end;
    };
    const Case cases[] = {
        {"", "*", "*"},
        {"*", "*", "*"},
        {"0-1", "0-1", "0-1"},
        {"1-0 {White mates}", "1-0", "1-0 {White mates}"},
        {"1/2-1/2 {50 move draw}", "1/2-1/2", "1/2-1/2 {50 move draw}"},
        // Anything else keeps its words, but only as a comment.
        {"1-0 White resigns", "1-0", "1-0 {White resigns}"},
        {"1-0 {a} {b}", "1-0", "1-0 {a b}"},
        {"abandoned", "*", "* {abandoned}"},
        {"2-0", "*", "* {2-0}"},
        {"1-0{x}", "*", "* {1-0x}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Board board;
        MoveArray history;
        play(board, history, "d4 d5");
        std::ostringstream out;
        ASSERT_TRUE(storePgn(out, history, true, c.text, PgnTags()));
        const std::string text = out.str();
        EXPECT_NE(text.find(std::string("[Result \"") + c.tag + "\"]\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("1. d4 d5 ") + c.end + "\n"), std::string::npos) << text;
        EXPECT_EQ(pgnResultTag(c.text), c.tag);
        std::string error;
        const auto games = readPgnFile(text, error);
        ASSERT_EQ(games.size(), 1u) << error;
        EXPECT_EQ(games[0].result, games[0].tag("Result"));
    }
}

TEST_F(PgnWriterTest, StoreBuildsTheSevenTagRosterFirst)
{
    MoveArray history;
    PgnTags tags;
    addTag(tags, "ECO", "A40");
    addTag(tags, "Site", "freechess.org");
    addTag(tags, "Black", "opponent");
    addTag(tags, "WhiteElo", "2100");
    addTag(tags, "TimeControl", "300+0");

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[48];
    std::snprintf(date, sizeof date, "%4d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);

    std::ostringstream out;
    ASSERT_TRUE(storePgn(out, history, true, "1-0 {White mates}", tags));
    std::string error;
    const auto games = readPgnFile(out.str(), error);
    ASSERT_EQ(games.size(), 1u) << error;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Event", "?"},   {"Site", "freechess.org"},     {"Date", date},    {"Round", "?"},
        {"White", "Tolvex 10.4 QX"}, {"Black", "opponent"}, {"Result", "1-0"}, {"ECO", "A40"},
        {"WhiteElo", "2100"}, {"TimeControl", "300+0"},
    };
    EXPECT_EQ(games[0].tags, expected);

    // The engine playing Black takes the Black tag, the unknown White side "?".
    std::ostringstream black;
    ASSERT_TRUE(storePgn(black, history, false, nullptr, PgnTags()));
    const auto other = readPgnFile(black.str(), error);
    ASSERT_EQ(other.size(), 1u) << error;
    EXPECT_EQ(other[0].tag("White"), "?");
    EXPECT_EQ(other[0].tag("Black"), "Tolvex 10.4 QX");
    EXPECT_EQ(other[0].tag("Result"), "*");
    EXPECT_EQ(other[0].result, "*");
}

TEST_F(PgnWriterTest, FindTagTakesTheFirstExactName)
{
    PgnTags tags;
    addTag(tags, "White", "first");
    addTag(tags, "White", "second");
    addTag(tags, "WhiteElo", "2000");
    std::string value = "junk";
    EXPECT_TRUE(findTag(tags, "White", value));
    EXPECT_EQ(value, "first");
    EXPECT_FALSE(findTag(tags, "white", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(findTag(tags, "Whit", value));
    EXPECT_EQ(tags.count(), 3);
}

TEST_F(PgnWriterTest, LongGamesKeepLinesShortAndItemsWhole)
{
    // Games of every length up to a long one, with short and long result texts,
    // put each possible line end against the limits.
    const std::string all = longGame(220, 7);
    std::vector<std::string> sans;
    {
        std::istringstream in(all);
        std::string s;
        while (in >> s)
            sans.push_back(s);
    }
    ASSERT_GT(sans.size(), 60u);
    for (const char* result : {"*", "1/2-1/2 {insufficient material}"}) {
        for (size_t n = 0; n <= sans.size(); ++n) {
            Board board;
            MoveArray history;
            std::string moves;
            for (size_t i = 0; i < n; ++i)
                moves += sans[i] + " ";
            play(board, history, moves);
            std::ostringstream out;
            ASSERT_TRUE(storePgn(out, history, true, result, PgnTags()));
            const std::string text = out.str();
            std::string error;
            const auto games = readPgnFile(text, error);
            ASSERT_EQ(games.size(), 1u) << error << "\n" << text;
            for (const std::string& line : games[0].movetextLines) {
                EXPECT_LE(line.size(), 69u) << line;
                // An item never ends a line with its number alone.
                EXPECT_NE(line.back(), '.') << line;
            }
            std::vector<Move> replayed;
            ASSERT_TRUE(replayPgn(games[0], replayed, error)) << error;
            ASSERT_EQ(replayed.size(), n);
            for (size_t i = 0; i < n; ++i)
                EXPECT_TRUE(replayed[i] == history[static_cast<int>(i)].move);
        }
    }
}

TEST_F(PgnWriterTest, AGameStartedByBlackBeginsWithOneEllipsis)
{
    Board board;
    ASSERT_TRUE(parseFen(board, "4k3/4p3/8/8/8/8/4P3/4K3 b - - 0 1"));
    MoveArray history;
    play(board, history, "e5 e4 Kd7");
    EXPECT_NE(write(history, "*", PgnTags()).find("\n1... e5 2. e4 Kd7 *\n"), std::string::npos);
}

TEST_F(PgnWriterTest, ARecordWithoutSanStillNamesItsMove)
{
    Board board;
    MoveArray history;
    const Move m = legalMoveFromText(board, "g1f3");
    BoardState state;
    board.saveState(state);
    board.doMove(m);
    history.addMove(board, state, m, "");
    EXPECT_NE(write(history, "*", PgnTags()).find("\n1. g1f3 *\n"), std::string::npos);
}

TEST_F(PgnWriterTest, AFailedStreamIsReported)
{
    FILE* err = std::tmpfile();
    setOutputStreams(nullptr, err);
    MoveArray history;
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(writePgn(out, history, "*", PgnTags()));
    setOutputStreams(nullptr, stderr);
    EXPECT_EQ(fileText(err), "warning: error saving game\n");
    std::fclose(err);
}

// save_game on the driver's globals, writing to a scratch games file.
class SaveGameTest : public EcoTableSuite {
protected:
    void SetUp() override
    {
        savedOptions = options;
        options.log_enabled = 0;
        options.store_games = 1;
        options.learning.result_learning = 1;
        path = "/tmp/tolvex_games_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".pgn";
        std::remove(path.c_str());
        gamesFilePath = path;
        gameMoves = new MoveArray;
        gameLog = new Log;
        ecoTable = table;
        uciMode = 0;
        traceMode = 0;
        computerPlaysWhite = 1;
        opponentName.clear();
        siteName.clear();
        ownRating = opponentRating = 0;
        setboardFen[0] = '\0';
        levelMinutes = 5;
        timeIncrement = 0;
        out = std::tmpfile();
        err = std::tmpfile();
        setOutputStreams(out, err);
    }

    void TearDown() override
    {
        setOutputStreams(stdout, stderr);
        std::fclose(out);
        std::fclose(err);
        delete gameMoves;
        gameMoves = nullptr;
        delete gameLog;
        gameLog = nullptr;
        ecoTable = nullptr;
        gameBoard = nullptr;
        gamesFilePath.clear();
        options = savedOptions;
        std::remove(path.c_str());
    }

    // A game on a fresh board (or from a FEN) into the global history and log.
    void playGame(const std::string& moves, const char* result, const std::string& fen = "")
    {
        gameMoves->clear();
        gameLog->clear();
        board = Board();
        gameBoard = &board;
        if (!fen.empty()) {
            ASSERT_TRUE(parseFen(board, fen.c_str()));
        }
        play(board, *gameMoves, moves, gameLog);
        if (result)
            gameLog->setResult(result);
    }

    std::vector<PgnGame> savedGames()
    {
        std::string error;
        auto games = readPgnFile(slurp(path), error);
        EXPECT_EQ(error, "");
        return games;
    }

    Board board;   // the game board
    Options savedOptions;
    std::string path;
    FILE* out = nullptr;
    FILE* err = nullptr;
};

TEST_F(SaveGameTest, TwoGamesInARowAreAppendedWithMovesResultAndEco)
{
    playGame("e4 e5 Nf3 Nc6 Bb5 a6", "1-0 {White mates}");
    save_game();
    playGame("d4 Nf6 c4 e6 Nc3 Bb4", "1/2-1/2 {repetition}");
    computerPlaysWhite = 0;
    opponentName = "Bob \"the\" Builder";
    ownRating = 2000;
    opponentRating = 1800;
    levelMinutes = 2;
    timeIncrement = 12;
    siteName = "chess server";
    save_game();

    const auto games = savedGames();
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].tag("White"), "Tolvex 10.4 QX");
    EXPECT_EQ(games[0].tag("Black"), "?");
    EXPECT_EQ(games[0].tag("Site"), "?");
    EXPECT_EQ(games[0].tag("Result"), "1-0");
    EXPECT_EQ(games[0].result, "1-0");
    EXPECT_EQ(games[0].resultComment, "{White mates}");
    EXPECT_EQ(games[0].tag("ECO"), "C60");   // Bb5 a6 itself is no known position
    EXPECT_EQ(games[0].tag("TimeControl"), "300+0");
    std::string value;
    EXPECT_FALSE(games[0].tag("WhiteElo", value));
    EXPECT_FALSE(games[0].tag("BlackElo", value));
    EXPECT_FALSE(games[0].tag("FEN", value));
    EXPECT_FALSE(games[0].tag("SetUp", value));

    EXPECT_EQ(games[1].tag("White"), "Bob \"the\" Builder");
    EXPECT_EQ(games[1].tag("Black"), "Tolvex 10.4 QX");
    EXPECT_EQ(games[1].tag("WhiteElo"), "1800");
    EXPECT_EQ(games[1].tag("BlackElo"), "2000");
    EXPECT_EQ(games[1].tag("Site"), "chess server");
    EXPECT_EQ(games[1].tag("Result"), "1/2-1/2");
    EXPECT_EQ(games[1].tag("ECO"), "E20");
    EXPECT_EQ(games[1].tag("TimeControl"), "120+12");

    for (const PgnGame& g : games) {
        std::vector<Move> moves;
        std::string error;
        EXPECT_TRUE(replayPgn(g, moves, error)) << error;
        EXPECT_EQ(moves.size(), 6u);
    }
    EXPECT_EQ(fileText(err), "");
}

// The control of the game as the last "level" set it: a base with seconds, an increment with a
// fraction of a second.
TEST_F(SaveGameTest, TimeControlTagKeepsSecondsAndFractions)
{
    struct Case {
        const char* level;
        const char* tag;
    };
    const Case cases[] = {
        {"level 0 5 0", "300+0"},     {"level 0 0:30 0", "30+0"}, {"level 0 0:01 0.01", "1+0.01"},
        {"level 0 2:05 1.5", "125+1.5"}, {"level 40 2 12", "120+12"}, {"level 0 1 0.125", "60+0.125"},
    };
    for (const Case& c : cases) {
        std::remove(path.c_str());
        winboardLevel(c.level, board);
        playGame("e4 e5", nullptr);
        save_game();
        const auto games = savedGames();
        ASSERT_EQ(games.size(), 1u) << c.level;
        EXPECT_EQ(games[0].tag("TimeControl"), c.tag) << c.level;
    }
    levelMoves = levelMinutes = levelSeconds = timeIncrement = 0;
    timeIncrementMs = 0;
}

TEST_F(SaveGameTest, AGameFromASetUpPositionCarriesSetUpAndFen)
{
    const char* fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    std::snprintf(setboardFen, SetboardFenSize, "%s", fen);
    playGame("e4 Kd7 e5 Ke6", nullptr, fen);
    save_game();
    const auto games = savedGames();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].tag("SetUp"), "1");
    EXPECT_EQ(games[0].tag("FEN"), fen);
    // No opening position in such a game: the ECO tag is there, empty.
    std::string eco = "unset";
    EXPECT_TRUE(games[0].tag("ECO", eco));
    EXPECT_EQ(eco, "");
    EXPECT_EQ(games[0].tag("Result"), "*");
    std::vector<Move> moves;
    std::string error;
    Board end;
    ASSERT_TRUE(replayPgn(games[0], moves, error, &end)) << error;
    EXPECT_EQ(moves.size(), 4u);
    EXPECT_EQ(end.contentsAt(squareFromText("e5")), pieceCode(Pawn, White));
}

TEST_F(SaveGameTest, AGameFromAPositionWithoutSetboardGetsItsStartFromTheBoard)
{
    // A position read from a file and played on without "new" has no recorded FEN.
    const char* fen = "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1";
    playGame("exd6 O-O-O Kf1", "0-1", fen);
    save_game();
    auto games = savedGames();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].tag("SetUp"), "1");
    EXPECT_EQ(games[0].tag("FEN"), fen);
    std::vector<Move> moves;
    std::string error;
    Board end;
    ASSERT_TRUE(replayPgn(games[0], moves, error, &end)) << error;
    EXPECT_EQ(end.hashCode(), board.hashCode());

    // A board that does not match the history leaves the game without a FEN.
    std::remove(path.c_str());
    playGame("exd6 O-O-O Kf1", "0-1", fen);
    Board other;
    gameBoard = &other;
    save_game();
    games = savedGames();
    ASSERT_EQ(games.size(), 1u);
    std::string value;
    EXPECT_FALSE(games[0].tag("FEN", value));
}

TEST_F(SaveGameTest, NothingIsSavedWhenTheGameMayNotBe)
{
    struct Case {
        const char* what;
        int uci;
        int store;
        bool moves;
    };
    const Case cases[] = {
        {"UCI mode", 1, 1, true},
        {"store_games off", 0, 0, true},
        {"no moves", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uciMode = c.uci;
        options.store_games = c.store;
        playGame(c.moves ? "e4 e5" : "", "1-0");
        save_game();
        std::ifstream in(path);
        EXPECT_FALSE(in.good());
    }
}

TEST_F(SaveGameTest, WithoutAnEcoTableThereIsNoEcoTag)
{
    ecoTable = nullptr;
    playGame("e4", nullptr);
    save_game();
    const auto games = savedGames();
    ASSERT_EQ(games.size(), 1u);
    std::string value;
    EXPECT_FALSE(games[0].tag("ECO", value));
}

TEST_F(SaveGameTest, AGamesFileThatCannotBeOpenedIsReported)
{
    gamesFilePath = "/nonexistent-directory/games.pgn";
    playGame("e4", "1-0");
    save_game();
    const std::string text = fileText(err);
    EXPECT_EQ(text.rfind("error opening game file.: ", 0), 0u) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}

TEST_F(SaveGameTest, AWriteErrorIsReportedAndNothingCountsAsSaved)
{
    // A full disk: opening works, the write fails only when the text reaches the file.
    gamesFilePath = "/dev/full";
    playGame("e4 e5", "1-0");
    EXPECT_FALSE(save_game());
    EXPECT_EQ(fileText(err), "warning: error saving game: No space left on device\n");
    gamesFilePath = path;
    EXPECT_TRUE(save_game());
    EXPECT_EQ(savedGames().size(), 1u);
}

TEST_F(SaveGameTest, TraceModeShowsTheSteps)
{
    traceMode = 1;
    playGame("e4", nullptr);
    save_game();
    EXPECT_EQ(fileText(out), "(debug) in save_game\n(debug) calling classify\n(debug) out of save_game\n");
    // In UCI mode not even the trace appears.
    std::remove(path.c_str());
    uciMode = 1;
    save_game();
    EXPECT_EQ(fileText(out), "(debug) in save_game\n(debug) calling classify\n(debug) out of save_game\n");
}

}  // namespace
