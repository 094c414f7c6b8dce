// Lines that arrive while the engine searches (thinking, pondering, analysing):
// each is answered or run, in the order sent, a ping's pong after every line
// before it, and an edit sequence is never mixed with the commands after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/notation.h"
#include "tests/sessions/xboard_session.h"

namespace {

const std::string LastHelpLine = "eval <file>:     evaluate a FEN position.";

// Index of the first line equal to text, or -1.
int indexOf(const Lines& lines, const std::string& text) {
    auto it = std::find(lines.lines.begin(), lines.lines.end(), text);
    return it == lines.lines.end() ? -1 : int(it - lines.lines.begin());
}

int indexOfPrefix(const Lines& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.lines.size(); ++i)
        if (startsWith(lines.lines[i], prefix)) return int(i);
    return -1;
}

// A pondering engine: we play e2e4 (White), it replies and ponders.
std::string startPondering(XboardSession& s) {
    s.handshake();
    s.send("new");
    s.send("hard");
    s.send("st 1");
    s.userMove("e2e4");
    if (!s.engineMove().has_value()) return "";
    return untilPondering(s);
}

}  // namespace

// While the engine ponders, a line that needs an answer gets it before the pong
// of a ping sent after it (and without waiting for the ponder search to end);
// an illegal move plays nothing: the game goes on from the same position.
TEST(XboardSearchInput, WhilePonderingEachLineIsAnsweredBeforeTheNextPong) {
    struct Case {
        std::string line, answer;
    };
    const std::vector<Case> cases = {
        {"usermove e1e8", "Illegal move: e1e8"},   // move-shaped, not legal
        {"e1e8", "Illegal move: e1e8"},            // the same without "usermove"
        {"Qxh8", "Illegal move: Qxh8"},            // SAN of a move the position lacks
        {"help", LastHelpLine},
        {"bk", "\tNo book moves for this position."},
    };
    XboardSession s({"-t"});
    ASSERT_TRUE(s.ready());
    ASSERT_FALSE(startPondering(s).empty()) << s.transcript();
    int ping = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.answer.rfind("Illegal", 0) == 0) {
            const std::string move = c.line.substr(c.line.rfind(' ') + 1);
            ASSERT_TRUE(legalMoveFromText(s.board, move.c_str()).isNull()) << "test move is legal here";
        }
        s.send(c.line);
        s.send("ping " + std::to_string(++ping));
        Lines lines = s.readUntil("pong " + std::to_string(ping));
        ASSERT_TRUE(lines.found) << lines.text();
        EXPECT_GE(indexOf(lines, c.answer), 0) << "answer missing before the pong:\n" << lines.text();

        // Nothing was played: a legal move of ours gets a legal reply, then pondering again.
        s.userMove(someMoveOtherThan(s.board, ""));
        Lines reply;
        ASSERT_TRUE(s.engineMove(&reply).has_value());
        EXPECT_EQ(indexOfPrefix(reply, "Illegal move"), -1) << reply.text();
        ASSERT_FALSE(untilPondering(s).empty()) << s.transcript();
    }
}

// A ping sent right after the guessed move: the engine is then on move, so the
// pong comes only after its reply.
TEST(XboardSearchInput, PingAfterAPonderHitFollowsTheReply) {
    XboardSession s({"-t"});
    ASSERT_TRUE(s.ready());
    const std::string guess = startPondering(s);
    ASSERT_FALSE(guess.empty()) << s.transcript();
    s.userMove(guess);
    s.send("ping 20");
    Lines lines = s.readUntil("pong 20");
    ASSERT_TRUE(lines.found) << lines.text();
    ASSERT_GE(indexOf(lines, "(debug) ponder ok"), 0) << lines.text();
    EXPECT_GE(indexOfPrefix(lines, "move "), 0) << "pong before the reply:\n" << lines.text();
}

// "help" and an unknown word during the engine's own search are not lost: the
// move is sent, the help text printed, and the session goes on.
TEST(XboardSearchInput, HelpDuringTheEnginesSearchIsPrintedAndTheMoveSent) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("easy");
    s.send("st 1");
    s.send("go");
    s.send("xyzzy");
    s.send("help");
    Lines lines = s.sync(30);
    ASSERT_TRUE(lines.found) << lines.text();
    const int move = indexOfPrefix(lines, "move ");
    const int help = indexOf(lines, LastHelpLine);
    EXPECT_GE(move, 0) << lines.text();
    EXPECT_GE(help, 0) << lines.text();
}

// Analysis: help is printed and the analysis goes on; an illegal move is refused
// at once and the analysis of the same position goes on; a ping is answered.
TEST(XboardSearchInput, AnalysisAnswersHelpIllegalMovesAndPing) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("force");
    s.send("analyze");
    s.send(".");   // answered only while a search runs
    ASSERT_TRUE(s.readUntil("stat01: ").found);

    s.send("help");
    Lines help = s.sync(40);
    ASSERT_TRUE(help.found) << help.text();
    EXPECT_GE(indexOf(help, LastHelpLine), 0) << help.text();

    s.send("usermove e1e8");
    Lines refused = s.sync(41);
    ASSERT_TRUE(refused.found) << refused.text();
    EXPECT_GE(indexOf(refused, "Illegal move: e1e8"), 0) << refused.text();

    s.send(".");
    Lines running = s.sync(42);
    EXPECT_GE(indexOfPrefix(running, "stat01: "), 0) << "analysis ended:\n" << running.text();

    // The position is still the initial one: e2e4 is accepted as the first move.
    s.userMove("e2e4");
    Lines echo = s.sync(43);
    EXPECT_GE(indexOf(echo, "1. e2e4"), 0) << echo.text();
    s.send("exit");
}

namespace {

// White king e1 with a rook on a1, Black king e8; the side to move is kept.
const std::vector<std::string> EditLines = {"edit", "#", "Ke1", "Ra1", "c", "Ke8", "."};

}  // namespace

// An edit sequence that arrives while the engine thinks sets up the position;
// the commands after its "." are run as commands, not read as edit lines. With
// several threads more than one of them may read the input of the search.
TEST(XboardSearchInput, EditSequenceDuringASearchKeepsToItsLines) {
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        XboardSession s({"-c", threads});
        ASSERT_TRUE(s.ready());
        s.handshake();
        s.send("new");
        s.send("easy");
        s.send("st 2");
        s.send("go");
        for (const std::string& l : EditLines) s.send(l);
        Lines edited = s.sync(50);
        ASSERT_TRUE(edited.found) << edited.text();
        EXPECT_EQ(indexOfPrefix(edited, "stat01: "), -1) << "\".\" of the edit taken as a command:\n" << edited.text();
        EXPECT_EQ(indexOfPrefix(edited, "tellusererror"), -1) << edited.text();
        // The engine may have sent its move before the edit ran: the side to move follows it.
        const bool moved = indexOfPrefix(edited, "move ") >= 0;
        ASSERT_TRUE(parseFen(s.board, moved ? "4k3/8/8/8/8/8/8/R3K3 b Q - 0 1" : "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"));
        s.send("force");
        if (moved) s.userMove("e8d7");
        s.userMove("e1c1");   // castling: the edited position with its right
        Lines played = s.sync(51);
        EXPECT_EQ(indexOfPrefix(played, "Illegal move"), -1) << played.text();
        EXPECT_GE(indexOfPrefix(played, "1. e1c1"), 0) << played.text();
    }
}

// The same in UCI mode, where lines during "go infinite" are kept until "stop".
TEST(XboardSearchInput, EditSequenceDuringAUciSearchIsReadFromItsLines) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ok()) << engine.error();
    ASSERT_TRUE(engine.start());
    initBoardTablesOnce();
    engine.writeLine("uci");
    ASSERT_TRUE(engine.readUntil("uciok", Wait).found);
    engine.writeLine("position startpos");
    engine.writeLine("go infinite");
    for (const std::string& l : EditLines) engine.writeLine(l);
    engine.writeLine("stop");
    ASSERT_TRUE(engine.readUntil("bestmove ", Wait).found);
    engine.writeLine("go depth 2");
    Lines answer = engine.readUntil("bestmove ", Wait);
    ASSERT_TRUE(answer.found) << "the commands after the edit were eaten:\n" << answer.text();
    // The editor keeps the side to move, which the first bestmove may have changed.
    const std::string move = answer.last().substr(9, answer.last().find(' ', 9) - 9);
    bool legal = false;
    for (const char* fen : {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "4k3/8/8/8/8/8/8/R3K3 b Q - 0 1"}) {
        Board board;
        ASSERT_TRUE(parseFen(board, fen));
        legal = legal || !legalMoveFromText(board, move.c_str()).isNull();
    }
    EXPECT_TRUE(legal) << "not a move of the edited position:\n" << answer.text();
    engine.writeLine("quit");
    EXPECT_EQ(engine.waitExit(Wait), 0);
}
