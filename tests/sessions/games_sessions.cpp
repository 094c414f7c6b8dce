// Games played through the Winboard protocol end up in "games.pgn": read back
// strictly, their moves replayed on our own board and classified with our own
// copy of the ECO table.
#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/notation.h"
#include "driver/eco.h"
#include "driver/movearray.h"
#include "tests/sessions/harness.h"
#include "tests/driver/suite.h"
#include "tests/driver/pgnread.h"

namespace {

// Our copy of a game: the moves in SAN as they were played, from a start position.
struct GameCopy {
    Board board;
    std::vector<std::string> sans;
    MoveArray history;

    explicit GameCopy(const char* fen = nullptr)
    {
        if (fen) {
            EXPECT_TRUE(parseFen(board, fen));
        }
    }
    // A move in any form the board reads (SAN, coordinates, o-o); false when not legal.
    bool play(std::string text)
    {
        if (text == "o-o" || text == "o-o-o")
            for (char& c : text)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        const Move m = legalMoveFromText(board, text.c_str());
        if (m.isNull())
            return false;
        char san[16];
        moveToSan(board, m, san);
        sans.push_back(san);
        BoardState state;
        board.saveState(state);
        board.doMove(m);
        history.addMove(board, state, m, san);
        return true;
    }
};

class GamesSession : public EcoTableSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.ok()) << engine.error();
        ASSERT_TRUE(engine.start());
        ASSERT_TRUE(xboardHandshake(engine).found);
    }
    void sync()
    {
        static int n = 0;
        ASSERT_TRUE(pingPong(engine, ++n).found) << engine.errorOutput();
    }
    // The engine's reply: its "move" line, played on our copy too.
    void engineReply(GameCopy& game)
    {
        const Lines l = engine.readUntil("move ", Wait);
        ASSERT_TRUE(l.found) << l.text();
        ASSERT_TRUE(game.play(l.last().substr(5))) << l.last();
    }
    void userMove(GameCopy& game, const std::string& san)
    {
        ASSERT_TRUE(game.play(san)) << san;
        engine.writeLine("usermove " + san);
    }
    std::vector<PgnGame> savedGames(size_t expected)
    {
        engine.writeLine("quit");
        EXPECT_TRUE(engine.waitExit(Wait).has_value());
        const auto text = engine.readFile("games.pgn");
        EXPECT_TRUE(text.has_value());
        std::string error;
        auto games = readPgnFile(text.value_or(""), error);
        EXPECT_EQ(error, "") << *text;
        EXPECT_EQ(games.size(), expected) << *text;
        return games;
    }
    static void expectSameGame(const PgnGame& saved, GameCopy& game)
    {
        EXPECT_EQ(saved.sans, game.sans);
        std::vector<Move> moves;
        std::string error;
        EXPECT_TRUE(replayPgn(saved, moves, error)) << error;
        std::string code;
        table->classify(game.history, code);
        EXPECT_EQ(saved.tag("ECO"), code);
    }

    EngineProcess engine;
};

TEST_F(GamesSession, GamesInARowAreAppendedWithTheirMovesResultsAndCodes)
{
    // A game of set moves, by transposition into a known opening, ended by "result".
    engine.writeLine("new");
    engine.writeLine("force");
    GameCopy first;
    for (const char* san : {"Nf3", "Nc6", "e4", "e5", "Bb5"})
        userMove(first, san);
    engine.writeLine("result 1/2-1/2 {Draw agreed}");
    sync();

    // The engine plays Black against a named, rated opponent.
    engine.writeLine("new");
    engine.writeLine("name Bob");
    engine.writeLine("rating 2100 1900");
    engine.writeLine("level 40 5 0");
    engine.writeLine("ics freechess.org");
    engine.writeLine("easy");
    engine.writeLine("sd 3");
    GameCopy second;
    for (const char* san : {"d4", "c4"}) {
        userMove(second, san);
        engineReply(second);
    }
    engine.writeLine("result 1-0 {Black resigns}");
    sync();

    // From a set-up position the engine mates at once; the game is saved at the end of the run.
    const char* fen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
    engine.writeLine("new");
    engine.writeLine(std::string("setboard ") + fen);
    engine.writeLine("white");
    engine.writeLine("sd 3");
    engine.writeLine("go");
    GameCopy third(fen);
    engineReply(third);
    EXPECT_TRUE(engine.readUntil("1-0 {White mates}", Wait).found);

    const auto games = savedGames(3);
    ASSERT_EQ(games.size(), 3u);

    expectSameGame(games[0], first);
    EXPECT_EQ(games[0].tag("ECO"), "C60");
    EXPECT_EQ(games[0].tag("Result"), "1/2-1/2");
    EXPECT_EQ(games[0].result, "1/2-1/2");
    EXPECT_EQ(games[0].resultComment, "{Draw agreed}");
    EXPECT_EQ(games[0].tag("White"), "?");
    EXPECT_EQ(games[0].tag("Black"), "Tolvex 10.4 QX");

    expectSameGame(games[1], second);
    EXPECT_EQ(games[1].tag("Result"), "1-0");
    EXPECT_EQ(games[1].tag("White"), "Bob");
    EXPECT_EQ(games[1].tag("Black"), "Tolvex 10.4 QX");
    EXPECT_EQ(games[1].tag("WhiteElo"), "1900");
    EXPECT_EQ(games[1].tag("BlackElo"), "2100");
    EXPECT_EQ(games[1].tag("Site"), "freechess.org");
    EXPECT_EQ(games[1].tag("TimeControl"), "300+0");
    EXPECT_EQ(games[1].sans.size(), 4u);

    expectSameGame(games[2], third);
    EXPECT_EQ(games[2].tag("SetUp"), "1");
    EXPECT_EQ(games[2].tag("FEN"), fen);
    EXPECT_EQ(games[2].tag("White"), "Tolvex 10.4 QX");
    EXPECT_EQ(games[2].tag("Result"), "1-0");
    EXPECT_EQ(games[2].sans, std::vector<std::string>{"Rd8#"});
}

// The standard form that PGN readers want: six fields, w or b, castling letters in order, an
// en-passant square behind a pawn, and two counters.
bool isStandardFen(const std::string& fen)
{
    std::vector<std::string> f;
    size_t at = 0;
    while (at <= fen.size()) {
        const size_t blank = fen.find(' ', at);
        f.push_back(fen.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        if (blank == std::string::npos)
            break;
        at = blank + 1;
    }
    if (f.size() != 6 || (f[1] != "w" && f[1] != "b"))
        return false;
    static const char* const rights[] = {"-", "K", "Q", "k", "q", "KQ", "Kk", "Kq", "Qk", "Qq", "kq", "KQk", "KQq",
                                         "Kkq", "Qkq", "KQkq"};
    bool rightsOk = false;
    for (const char* r : rights)
        rightsOk = rightsOk || f[2] == r;
    const bool epOk = f[3] == "-" || (f[3].size() == 2 && f[3][0] >= 'a' && f[3][0] <= 'h' &&
                                      f[3][1] == (f[1] == "w" ? '6' : '3'));
    auto number = [](const std::string& t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    return rightsOk && epOk && number(f[4]) && number(f[5]) && f[5] != "0";
}

// A position given in a lenient form that the engine accepts is saved with the FEN of the
// position as set up, in standard form, and the game reads back and replays from it.
TEST_F(GamesSession, ASetUpPositionIsSavedWithItsStandardFen)
{
    const struct {
        const char* given;
        const char* saved;
        const char* reply;   // our move after the set-up
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR B KQkq e3 x y",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "e5"},
        {"r3k2r/8/8/8/8/8/8/R3K2R W KQkq - 7 33", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O"},
    };
    for (const auto& c : cases) {
        engine.writeLine("new");
        engine.writeLine("force");
        engine.writeLine(std::string("setboard ") + c.given);
        GameCopy game(c.saved);
        userMove(game, c.reply);
    }
    const auto games = savedGames(std::size(cases));
    ASSERT_EQ(games.size(), std::size(cases));
    for (size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(games[i].tag("SetUp"), "1");
        EXPECT_EQ(games[i].tag("FEN"), cases[i].saved);
        EXPECT_TRUE(isStandardFen(games[i].tag("FEN"))) << games[i].tag("FEN");
        std::vector<Move> moves;
        std::string error;
        EXPECT_TRUE(replayPgn(games[i], moves, error)) << error;
        EXPECT_EQ(games[i].sans, std::vector<std::string>{cases[i].reply});
    }
}

// A game with moves is saved once, before "setboard", "edit" or "new" starts another, with the
// result its last position decides (mate, stalemate, no mating material), else "*", or the
// result the interface sent. Nothing is saved a second time at the next set-up or at the end,
// where a game still open is saved with its result as well.
TEST_F(GamesSession, AGameIsSavedOnceWhenTheNextOneIsSetUp)
{
    const std::vector<std::string> viaSetboard = {"setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"};
    const std::vector<std::string> viaEdit = {"edit", "#", "Ke1", "Pe2", "c", "Ke8", "."};
    const std::vector<std::string> viaNew = {"new"};
    const std::vector<std::string> foolsMate = {"f3", "e5", "g4", "Qh4"};
    const struct {
        const char* what;
        const char* fen;                      // start of the game; null: the initial position
        std::vector<std::string> moves;
        const char* result;                   // sent by the interface after the moves, or null
        std::vector<std::string> setUp;       // the lines that start the next game
        const char* tag;                      // the Result tag saved
        const char* comment;
    } cases[] = {
        {"mate, then setboard", nullptr, foolsMate, nullptr, viaSetboard, "0-1", ""},
        {"mate, then edit", nullptr, foolsMate, nullptr, viaEdit, "0-1", ""},
        {"mate, then new", nullptr, foolsMate, nullptr, viaNew, "0-1", ""},
        {"mate by White, then new", "6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1", {"Rd8"}, nullptr, viaNew, "1-0", ""},
        {"open game, then setboard", nullptr, {"f3", "e5"}, nullptr, viaSetboard, "*", ""},
        {"stalemate, then edit", "7k/5Q2/8/6K1/8/8/8/8 w - - 0 1", {"Kg6"}, nullptr, viaEdit, "1/2-1/2",
         "{stalemate}"},
        {"bare kings, then setboard", "k7/8/8/8/8/8/1q6/K7 w - - 0 1", {"Kxb2"}, nullptr, viaSetboard, "1/2-1/2",
         "{insufficient material}"},
        {"result, then setboard", nullptr, {"f3", "e5"}, "1-0 {Black resigns}", viaSetboard, "1-0",
         "{Black resigns}"},
    };
    std::deque<GameCopy> played;   // GameCopy stays where it is built
    for (const auto& c : cases) {
        engine.writeLine("new");
        engine.writeLine("force");
        if (c.fen)
            engine.writeLine(std::string("setboard ") + c.fen);
        played.emplace_back(c.fen);
        for (const std::string& san : c.moves)
            userMove(played.back(), san);
        if (c.result)
            engine.writeLine(std::string("result ") + c.result);
        for (const std::string& line : c.setUp)
            engine.writeLine(line);
        sync();
        // Saved now, not only at the end of the run.
        const auto text = engine.readFile("games.pgn");
        std::string error;
        const auto sofar = readPgnFile(text.value_or(""), error);
        EXPECT_EQ(sofar.size(), played.size()) << c.what << "\n" << text.value_or("(no games file)");
    }
    // The last set-up position has no moves: nothing more to save. A game still open when the
    // run ends is saved then, with its result too.
    engine.writeLine("new");
    engine.writeLine("force");
    played.emplace_back();
    for (const std::string& san : foolsMate)
        userMove(played.back(), san);
    const auto games = savedGames(std::size(cases) + 1);
    ASSERT_EQ(games.size(), std::size(cases) + 1);
    expectSameGame(games.back(), played.back());
    EXPECT_EQ(games.back().tag("Result"), "0-1");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        expectSameGame(games[i], played[i]);
        EXPECT_EQ(games[i].tag("Result"), cases[i].tag);
        EXPECT_EQ(games[i].result, cases[i].tag);
        EXPECT_EQ(games[i].resultComment, cases[i].comment);
        EXPECT_EQ(games[i].tag("FEN"), cases[i].fen ? cases[i].fen : "");
    }
}

TEST_F(GamesSession, NothingIsSavedInUciModeOrWithoutMoves)
{
    // A Winboard game emptied by "new" before any move, then UCI play.
    engine.writeLine("new");
    engine.writeLine("uci");
    ASSERT_TRUE(engine.readUntil("uciok", Wait).found);
    engine.writeLine("position startpos moves e2e4 e7e5");
    engine.writeLine("go depth 2");
    ASSERT_TRUE(engine.readUntil("bestmove", Wait).found);
    engine.writeLine("quit");
    EXPECT_TRUE(engine.waitExit(Wait).has_value());
    EXPECT_FALSE(engine.readFile("games.pgn").has_value());
}

}  // namespace
