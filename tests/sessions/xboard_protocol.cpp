// xboard sessions: hand-shake, settings, moves in their forms, take-backs,
// set-up positions, results, book, hint, draw offers and the help text.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "tests/sessions/xboard_session.h"

namespace {

// After the hand-shake, a new game in force mode with 1.e4 e5 played, on the engine's board and ours.
void forcedAfterE4E5(XboardSession& s) {
    s.handshake();
    s.send("new");
    s.send("force");
    s.userMove("e2e4");
    s.userMove("e7e5");
}

}  // namespace

TEST(XboardHandshake, FeatureLinesNameTheThreadCount) {
    struct Case {
        std::vector<std::string> args;
        std::string cpus;
    };
    for (const Case& c : {Case{{}, "(1 cpu)"}, Case{{"-c", "4"}, "(4 cpus)"}}) {
        XboardSession s(c.args);
        ASSERT_TRUE(s.ready()) << s.engine.error();
        Lines lines = s.handshake();
        ASSERT_TRUE(lines.found) << lines.text();
        // The directory is fresh: the delayed start between the two "done" lines creates the
        // learning file and says so.
        std::erase(lines.lines, std::string("Creating new position.bin"));
        const std::string features = "feature name=1 setboard=1 san=1 usermove=1 ping=1 ics=1 playother=0 "
                                     "analyze=1 myname=\"Tolvex 10.4 QX " + c.cpus + "\"";
        ASSERT_GE(lines.lines.size(), 4u);
        const size_t n = lines.lines.size();
        EXPECT_EQ(lines.lines[n - 4], features);
        // In a line of its own: the engine needs no signal, so none ends it before its game is saved.
        EXPECT_EQ(lines.lines[n - 3], "feature sigint=0 sigterm=0");
        EXPECT_EQ(lines.lines[n - 2], "feature done=0");
        EXPECT_EQ(lines.lines[n - 1], "feature done=1");
        Lines pong = s.sync(1);
        EXPECT_TRUE(pong.found) << pong.text();
    }
}

TEST(XboardHelp, ListsBothProtocolsCommandsWithSecondsForSt) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("help");
    Lines lines = s.sync(2);
    ASSERT_TRUE(lines.found);
    auto first = std::find(lines.lines.begin(), lines.lines.end(), "analyze:         enter Winboard analyze mode");
    ASSERT_NE(first, lines.lines.end()) << lines.text();
    const std::vector<std::string> help(first, lines.lines.end() - 1);
    ASSERT_EQ(help.size(), 34u) << lines.text();
    EXPECT_EQ(help.back(), "eval <file>:     evaluate a FEN position.");
    EXPECT_TRUE(lines.hasLine("st <x>:          limit thinking to x seconds"));
    EXPECT_TRUE(lines.hasLine("time <int>:      set computer time remaining (in centiseconds)"));
}

TEST(XboardBook, WithoutBookSaysSoAndEndsWithAnEmptyLine) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("bk");
    Lines lines = s.sync(3);
    ASSERT_TRUE(lines.found);
    auto it = std::find(lines.lines.begin(), lines.lines.end(), "\tNo book moves for this position.");
    ASSERT_NE(it, lines.lines.end()) << lines.text();
    ASSERT_NE(it + 1, lines.lines.end());
    EXPECT_EQ(*(it + 1), "");
}

// Moves in every form the interface may send: bare, after "usermove", with a
// move number, in SAN, castling words; each is echoed with its move number.
TEST(XboardMoves, FormsOfTheOpponentsMoveAreReadAlike) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("force");
    struct Step {
        std::string sent;   // line to the engine
        std::string ours;   // the same move for our board
        std::string echo;
    };
    const Step steps[] = {
        {"e2e4", "e2e4", "1. e2e4"},
        {"usermove e7e5", "e7e5", "1. e7e5"},
        {"2. Nf3", "g1f3", "2. Nf3"},
        {"2... Nc6", "b8c6", "2. Nc6"},
        {"usermove Bc4", "f1c4", "3. Bc4"},
        {"Bc5", "f8c5", "3. Bc5"},
        {"o-o", "e1g1", "4. o-o"},
        {"usermove g8f6", "g8f6", "4. g8f6"},
    };
    for (const Step& st : steps) {
        s.send(st.sent);
        Lines echo = s.readUntil(st.echo);
        ASSERT_TRUE(echo.found) << st.sent << "\n" << echo.text();
        s.ourMove(st.ours);
    }
    s.send("sd 2");
    s.send("go");
    EXPECT_TRUE(s.engineMove().has_value());
}

// A move that is no legal move is answered and not played; a text that is no
// move at all is dropped without a word.
TEST(XboardMoves, IllegalMovesAreRefusedAndNothingIsPlayed) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("force");
    // Coordinates and SAN alike, with and without "usermove".
    for (const std::string bad : {"e2e5", "e7e5", "a1a8", "e1g1", "e7e8q", "Nf6", "Bxf7+", "exd5", "O-O", "e8=Q"}) {
        for (const std::string& line : {"usermove " + bad, bad}) {
            s.send(line);
            Lines lines = s.sync(10);
            ASSERT_TRUE(lines.found);
            EXPECT_TRUE(lines.hasLine("Illegal move: " + bad)) << lines.text();
        }
    }
    s.send("nonsense words");
    Lines quiet = s.sync(11);
    EXPECT_FALSE(quiet.hasPrefix("Illegal move")) << quiet.text();
    // Still the initial position, White to move.
    s.send("usermove e2e4");
    Lines echo = s.readUntil("1. e2e4");
    EXPECT_TRUE(echo.found) << echo.text();
    Lines refused = s.sync(12);
    EXPECT_FALSE(refused.hasPrefix("Illegal move")) << refused.text();
    s.ourMove("e2e4");
    s.send("sd 1");
    s.send("go");
    EXPECT_TRUE(s.engineMove().has_value());
}

TEST(XboardGame, MovesAfterResultAreIgnoredUntilForceReopensTheGame) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("easy");
    s.send("sd 1");
    s.send("force");
    s.userMove("e2e4");
    s.send("go");   // leaves force mode; the engine plays Black
    ASSERT_TRUE(s.engineMove().has_value());
    s.send("result 0-1 {White resigns}");
    s.send("usermove d2d4");
    Lines ignored = s.sync(20);
    for (const std::string& l : ignored.lines) EXPECT_EQ(l.find("d2d4"), std::string::npos) << ignored.text();
    EXPECT_FALSE(ignored.hasPrefix("move ")) << ignored.text();
    s.send("force");
    s.userMove("d2d4");
    Lines reopened = s.sync(21);
    // The record was saved and emptied by "result": the move counts from 1 again.
    EXPECT_TRUE(reopened.hasLine("1. d2d4")) << reopened.text();
    EXPECT_FALSE(reopened.hasPrefix("Illegal move")) << reopened.text();
}

// A result that comes while the engine thinks on its move ends the game there: no move
// follows it, and the saved game holds the moves of the interface's record and no more.
TEST(XboardGame, ResultDuringTheEnginesSearchIsFollowedByNoMove) {
    struct Case {
        const char* control;   // how long the engine would think without the result
        const char* result;
        const char* movetext;
    } cases[] = {
        {"st 30", "result 0-1 {White resigns}", "1. e4 e5 0-1 {White resigns}"},
        {"level 0 5 0", "result 1/2-1/2 {Draw agreed}", "1. e4 e5 1/2-1/2 {Draw agreed}"},
    };
    for (const Case& c : cases) {
        XboardSession s;
        ASSERT_TRUE(s.ready()) << s.engine.error();
        forcedAfterE4E5(s);
        s.send(c.control);
        s.send("time 30000");
        s.send("otim 30000");
        s.send("post");
        s.send("go");
        // A post line: the engine is thinking (a ping would be answered only after its move).
        Lines thinking = s.engine.readUntil(
            [](const std::string& l) {
                const size_t first = l.find_first_not_of(' ');
                return first != std::string::npos && std::isdigit(static_cast<unsigned char>(l[first]));
            },
            Wait);
        ASSERT_TRUE(thinking.found) << c.control << "\n" << thinking.text();
        s.send(c.result);
        Lines after = s.sync(60);
        ASSERT_TRUE(after.found) << c.control << "\n" << after.text();
        EXPECT_FALSE(after.hasPrefix("move ")) << c.control << "\n" << after.text();
        // Nor later: the game is over.
        Lines later = s.sync(61);
        EXPECT_FALSE(later.hasPrefix("move ")) << c.control << "\n" << later.text();
        s.send("quit");
        ASSERT_TRUE(s.engine.waitExit(Wait).has_value());
        const auto games = s.engine.readFile("games.pgn");
        ASSERT_TRUE(games.has_value()) << "no games file";
        EXPECT_NE(games->find(std::string("\n") + c.movetext + "\n"), std::string::npos) << *games;
    }
}

// Take-backs never go further than the game and never unmake a move twice.
TEST(XboardGame, UndoAndRemoveStopAtTheStartOfTheGame) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("force");
    for (const char* m : {"e2e4", "e7e5", "g1f3"}) s.userMove(m);
    s.send("remove");   // back to the position after e2e4: Black to move
    s.board = Board();
    s.ourMove("e2e4");
    s.userMove("g8f6");
    Lines one = s.sync(30);
    EXPECT_FALSE(one.hasPrefix("Illegal move")) << one.text();
    for (int i = 0; i < 5; ++i) s.send("undo");
    s.send("remove");
    s.board = Board();
    s.userMove("d2d4");   // White to move in the initial position again
    Lines again = s.sync(31);
    EXPECT_TRUE(again.hasLine("1. d2d4")) << again.text();
    EXPECT_FALSE(again.hasPrefix("Illegal move")) << again.text();
    s.send("sd 1");
    s.send("go");
    EXPECT_TRUE(s.engineMove().has_value());
}

TEST(XboardSetboard, LegalPositionsStartANewRecordIllegalOnesAreRefused) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("force");
    s.userMove("e2e4");
    struct Case {
        std::string fen;
        const char* why;
    };
    const Case refused[] = {
        {"8/8/8/8/8/8/8/K7 w - - 0 1", "no black king"},
        {"k7/8/8/8/8/8/8/KK6 w - - 0 1", "two white kings"},
        {"k6P/8/8/8/8/8/8/K7 w - - 0 1", "pawn on the last rank"},
        {"K7/8/8/8/8/8/8/k6R w - - 0 1", "the side not to move is in check"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" + std::string(120, ' ') + "x",
         "longer than the buffer"},
        {"not a position", "no FEN"},
    };
    for (const Case& c : refused) {
        s.send("setboard " + c.fen);
        Lines lines = s.sync(40);
        EXPECT_TRUE(lines.hasLine("tellusererror Illegal position")) << c.why << "\n" << lines.text();
    }
    // The board is the game's as before: Black to move after e2e4.
    s.userMove("e7e5");
    Lines kept = s.sync(41);
    EXPECT_TRUE(kept.hasLine("1. e7e5")) << kept.text();

    // A legal position: the new game record has no moves to take back.
    const std::string fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    s.send("setboard " + fen);
    ASSERT_TRUE(parseFen(s.board, fen.c_str()));
    s.send("undo");
    s.send("undo");
    s.userMove("e2e4");
    Lines fresh = s.sync(42);
    EXPECT_TRUE(fresh.hasLine("1. e2e4")) << fresh.text();
    EXPECT_FALSE(fresh.hasPrefix("tellusererror")) << fresh.text();
    s.send("sd 2");
    s.send("go");
    EXPECT_TRUE(s.engineMove().has_value());
}

TEST(XboardEdit, EditedPositionIsPlayedAndAnIllegalOneRefused) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("force");
    // No black king: refused, the initial position stays.
    for (const char* l : {"edit", "#", "Ke1", "Ra1", "Rh1", ".", "ping 50"}) s.send(l);
    Lines refused = s.readUntil("pong 50");
    EXPECT_TRUE(refused.hasLine("tellusererror Illegal position")) << refused.text();
    s.userMove("e2e4");
    Lines kept = s.sync(51);
    EXPECT_TRUE(kept.hasLine("1. e2e4")) << kept.text();

    // White king e1 with both rooks: both castlings; Black king e8 and, after "c",
    // a Black pawn from the letter p. The side to move (Black after e2e4) stays.
    for (const char* l : {"edit", "#", "Ke1", "Ra1", "Rh1", "c", "Ke8", "pe5", ".", "ping 52"}) s.send(l);
    Lines done = s.readUntil("pong 52");
    EXPECT_FALSE(done.hasLine("tellusererror Illegal position")) << done.text();
    ASSERT_TRUE(parseFen(s.board, "4k3/8/8/4p3/8/8/8/R3K2R b KQ - 0 1"));
    s.userMove("e8d7");
    s.userMove("e1c1");   // queen-side castling is legal only with the right granted
    Lines castled = s.sync(53);
    EXPECT_TRUE(castled.hasLine("1. e8d7")) << castled.text();
    EXPECT_TRUE(castled.hasLine("1. e1c1")) << castled.text();
    EXPECT_FALSE(castled.hasPrefix("Illegal move")) << castled.text();
    s.send("sd 2");
    s.send("go");
    EXPECT_TRUE(s.engineMove().has_value());
}

// Clock and depth settings: each leads to a legal reply.
TEST(XboardTimeControls, EverySettingGivesALegalReply) {
    const std::vector<std::vector<std::string>> settings = {
        {"sd 2"},
        {"st 1"},
        {"level 40 5 0", "time 3000", "otim 3000"},
        {"level 0 1 2", "time 1000", "otim 1000"},
        {"level 40 5:30", "time 2000", "otim 1500"},
    };
    for (const auto& setting : settings) {
        XboardSession s;
        ASSERT_TRUE(s.ready());
        s.handshake();
        s.send("new");
        s.send("easy");
        for (const std::string& l : setting) s.send(l);
        s.send("go");
        EXPECT_TRUE(s.engineMove().has_value()) << setting.front();
        s.userMove("a7a6");
        EXPECT_TRUE(s.engineMove().has_value()) << setting.front();
    }
}

TEST(XboardHint, HintIsALegalMoveBeforeAndAfterASearch) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("hint");
    Lines first = s.readUntil("Hint: ");
    ASSERT_TRUE(first.found) << first.text();
    const std::string hint = first.last().substr(6);
    Board start;
    EXPECT_FALSE(legalMoveFromText(start, hint.c_str()).isNull()) << hint;

    s.send("easy");
    s.send("sd 3");
    s.send("go");
    ASSERT_TRUE(s.engineMove().has_value());
    s.send("hint");   // the second move of the last principal variation: a reply of ours
    Lines second = s.sync(60);
    for (const std::string& l : second.lines) {
        if (startsWith(l, "Hint: ")) {
            EXPECT_FALSE(legalMoveFromText(s.board, l.substr(6).c_str()).isNull()) << l;
        }
    }
}

TEST(XboardDraw, OfferDeclinedBeforeASearchAcceptedWithABareKing) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("draw");
    Lines before = s.sync(70);
    EXPECT_FALSE(before.hasLine("offer draw")) << before.text();

    // The engine plays Black with a lone king against king and rook.
    s.send("force");
    const std::string fen = "4k3/8/8/8/8/8/8/R3K3 b - - 0 1";
    s.send("setboard " + fen);
    ASSERT_TRUE(parseFen(s.board, fen.c_str()));
    s.send("sd 2");
    s.send("go");
    ASSERT_TRUE(s.engineMove().has_value());
    s.send("draw");
    Lines after = s.sync(71);
    EXPECT_TRUE(after.hasLine("offer draw")) << after.text();
}

TEST(XboardResign, ResignStoresTheResultAndSendsNothing) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("white");
    s.send("resign");
    Lines lines = s.sync(80);
    ASSERT_TRUE(lines.found);
    for (const std::string& l : lines.lines) EXPECT_FALSE(startsWith(l, "0-1") || startsWith(l, "1-0")) << l;
}

TEST(XboardIcs, NewGreetsInIcsModeOnly) {
    for (const bool ics : {true, false}) {
        XboardSession s(ics ? std::vector<std::string>{"-ics"} : std::vector<std::string>{});
        ASSERT_TRUE(s.ready());
        s.handshake();
        s.send("ics freechess.example");
        s.send("new");
        Lines lines = s.sync(85);
        ASSERT_TRUE(lines.found);
        EXPECT_EQ(lines.hasLine("kib Hello from Tolvex 10.4 QX"), ics) << lines.text();
    }
}

// Protocol 2: a line that is neither a command nor a move is answered, so that
// the interface learns what the engine lacks; moves keep their own answers and
// the words an interface sends without wanting a reply get none.
TEST(XboardUnknownCommand, AnsweredWithTheLineMovesAndQuietWordsAreNot) {
    XboardSession s;
    ASSERT_TRUE(s.ready()) << s.engine.error();
    s.handshake();
    s.send("new");
    s.send("force");
    struct Case {
        std::string sent;
        std::vector<std::string> answer;
    } cases[] = {
        {"frobnicate", {"Error (unknown command): frobnicate"}},
        {"isready", {"Error (unknown command): isready"}},   // a UCI word
        {"setpieces 3 4", {"Error (unknown command): setpieces 3 4"}},
        {"Zz9", {"Error (unknown command): Zz9"}},
        {"e2e5", {"1. e2e5", "Illegal move: e2e5"}},
        {"Ke2", {"1. Ke2", "Illegal move: Ke2"}},
        {"e4", {"1. e4"}},
        {"xboard", {}},
        {"accepted sigterm", {}},
        {"rejected sigterm", {}},
        {"?", {}},
        {"", {}},
    };
    int n = 10;
    for (const Case& c : cases) {
        s.send(c.sent);
        Lines lines = s.sync(++n);
        ASSERT_TRUE(lines.found) << lines.text();
        lines.lines.pop_back();
        EXPECT_EQ(lines.lines, c.answer) << "sent: " << c.sent;
    }
}

// xboard sends "result" and "quit" and, to an engine that did not say it needs
// none, a termination signal straight away. The lines are still run: the game
// is in the games file with its result, even when the signal arrives while the
// engine is thinking.
TEST(XboardTermination, SignalAfterResultAndQuitKeepsTheGame) {
    XboardSession s;
    ASSERT_TRUE(s.ready()) << s.engine.error();
    forcedAfterE4E5(s);
    s.send("st 30");
    s.send("post");
    s.send("go");
    // A post line: the engine is thinking (a ping would be answered only after its move).
    Lines thinking = s.engine.readUntil(
        [](const std::string& l) { return !l.empty() && std::isdigit(static_cast<unsigned char>(l[l.find_first_not_of(' ')])); },
        Wait);
    ASSERT_TRUE(thinking.found) << thinking.text();
    s.send("result 0-1 {White resigns}");
    s.send("quit");
    ASSERT_TRUE(s.engine.sendSignal(SIGTERM));
    const auto status = s.engine.waitExit(Wait);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_EQ(*status, 0);
    const auto games = s.engine.readFile("games.pgn");
    ASSERT_TRUE(games.has_value()) << "no games file";
    EXPECT_NE(games->find("[Result \"0-1\"]"), std::string::npos) << *games;
    EXPECT_NE(games->find("1. e4 e5"), std::string::npos) << *games;
    EXPECT_NE(games->find("0-1 {White resigns}"), std::string::npos) << *games;
}
