// xboard play: the reply cycle with pondering (hits, misses, easy/hard, ping
// while thinking and while pondering), analyze mode, and whole games that the
// engine plays for both sides to their end.
#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "board/notation.h"
#include "tests/sessions/xboard_session.h"

namespace {

// Fields of a post line: depth, score, time, nodes, then the principal variation.
struct PostLine {
    int depth = 0, score = 0;
    long time = 0;
    std::string pv;
};

std::optional<PostLine> readPostLine(const std::string& line) {
    std::istringstream in(line);
    PostLine p;
    unsigned long long nodes;
    if (!(in >> p.depth >> p.score >> p.time >> nodes)) return std::nullopt;
    std::getline(in, p.pv);
    const size_t first = p.pv.find_first_not_of(' ');
    p.pv = first == std::string::npos ? "" : p.pv.substr(first);
    return p;
}

std::string firstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

}  // namespace

// A ping that arrives while the engine thinks on its move is answered after the move.
TEST(XboardPing, WhileThinkingThePongFollowsTheMove) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("easy");
    s.send("st 1");
    s.send("go");
    s.send("ping 9");
    Lines lines = s.readUntil("pong 9");
    ASSERT_TRUE(lines.found) << lines.text();
    bool moved = false;
    for (const std::string& l : lines.lines)
        if (startsWith(l, "move ")) moved = true;
    EXPECT_TRUE(moved) << "pong before the move:\n" << lines.text();
}

// "st" counts seconds: a one-second search does not end after a few centiseconds. Its target is
// 100 cs, and the move comes no sooner than that (load only makes a search longer).
TEST(XboardTimeControls, StIsSecondsPerMove) {
    XboardSession s({"-t"});
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("easy");
    s.send("st 1");
    const auto t0 = std::chrono::steady_clock::now();
    s.send("go");
    Lines seen;
    ASSERT_TRUE(s.engineMove(&seen).has_value());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_TRUE(seen.hasPrefix("(debug) entering search, time_target = 100")) << seen.text();
    EXPECT_GE(ms.count(), 950) << seen.text();
}

namespace {

std::string guessIn(const Lines& lines) {
    std::string guess;
    for (const std::string& l : lines.lines)
        if (startsWith(l, "(debug) predicted reply = ")) guess = guessFromTrace(l);
    return guess;
}

}  // namespace

// The engine ponders after its reply (hard), answers ping at once while it
// ponders, plays at once when the guess comes, handles another move as usual,
// and stops pondering after "easy".
TEST(XboardPonder, HitMissPingAndEasy) {
    XboardSession s({"-t"});
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("hard");
    s.send("st 1");
    s.userMove("e2e4");
    ASSERT_TRUE(s.engineMove().has_value());

    const std::string guess = untilPondering(s);
    ASSERT_FALSE(guess.empty()) << s.transcript();

    // Ping while pondering: answered without ending the ponder search.
    Lines pong = s.sync(5);
    ASSERT_TRUE(pong.found);
    EXPECT_FALSE(pong.hasPrefix("move ")) << pong.text();
    EXPECT_FALSE(pong.hasPrefix("(debug) done pondering")) << pong.text();

    // The guess: a ponder hit; the converted search sends the reply.
    s.userMove(guess);
    Lines hit;
    ASSERT_TRUE(s.engineMove(&hit).has_value());
    EXPECT_TRUE(hit.hasPrefix("(debug) ponder ok")) << hit.text();

    // Pondering again; now a move other than the guess.
    const std::string guess2 = untilPondering(s);
    ASSERT_FALSE(guess2.empty()) << s.transcript();
    const std::string other = someMoveOtherThan(s.board, guess2);
    s.send("easy");   // takes effect for the next reply; the ponder search goes on
    s.userMove(other);
    Lines miss;
    ASSERT_TRUE(s.engineMove(&miss).has_value());
    EXPECT_TRUE(miss.hasPrefix("(debug) ponder failed, move in stack")) << miss.text();

    // Easy: no pondering after this reply.
    Lines quiet = s.sync(6);
    EXPECT_FALSE(quiet.hasPrefix("(debug) starting to ponder")) << quiet.text();

    // Hard again: the next reply is followed by pondering; "new" ends it.
    s.send("hard");
    Move next[MaxMoves];
    ASSERT_GT(generateLegalMoves(s.board, next), 0);
    char text[8];
    moveToCoordinates(next[0], text);
    s.userMove(text);
    ASSERT_TRUE(s.engineMove().has_value());
    EXPECT_FALSE(untilPondering(s).empty()) << s.transcript();
    s.send("new");
    Lines reset = s.sync(7);
    EXPECT_TRUE(reset.found) << reset.text();
    s.board = Board();
    s.send("force");
    s.userMove("d2d4");
    Lines fresh = s.sync(8);
    EXPECT_TRUE(fresh.hasPrefix("1. d2d4")) << fresh.text();
}


// A ponder search that has ended by itself (fixed depth) keeps its result: when
// the guess comes afterwards the reply is sent at once, without a new search.
TEST(XboardPonder, GuessAfterThePonderSearchHasEnded) {
    XboardSession s({"-t"});
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("hard");
    s.send("st 1");   // a time target of a second allows pondering
    s.userMove("e2e4");
    ASSERT_TRUE(s.engineMove().has_value());
    const std::string first = untilPondering(s);
    ASSERT_FALSE(first.empty()) << s.transcript();
    s.send("sd 2");   // from now on fixed depth: the next ponder search ends by itself
    s.userMove(someMoveOtherThan(s.board, first));
    ASSERT_TRUE(s.engineMove().has_value());
    const std::string guess = untilPondering(s);
    ASSERT_FALSE(guess.empty()) << s.transcript();
    Lines ended = s.readUntil("(debug) done pondering");
    ASSERT_TRUE(ended.found) << ended.text();
    s.sync(97);   // the cycle has ended; the engine waits for the move
    s.userMove(guess);
    Lines reply;
    ASSERT_TRUE(s.engineMove(&reply).has_value());
    EXPECT_TRUE(reply.hasPrefix("(debug) pondering complete already")) << reply.text();
    EXPECT_FALSE(reply.hasPrefix("(debug) in search()")) << reply.text();
}

// Pondering needs a time target of at least a second: with a short clock, and
// after "go", the engine only replies.
TEST(XboardPonder, NoPonderingBelowASecondOrAfterGo) {
    XboardSession s({"-t"});
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("hard");
    s.send("level 40 5 0");
    s.send("time 1500");
    s.send("otim 1500");
    s.userMove("e2e4");
    ASSERT_TRUE(s.engineMove().has_value());
    Lines after = s.sync(99);
    EXPECT_FALSE(after.hasPrefix("(debug) starting to ponder")) << after.text();
    s.send("force");
    s.userMove("d2d4");
    s.send("st 1");
    s.send("go");   // a reply to "go" is never followed by pondering
    ASSERT_TRUE(s.engineMove().has_value());
    Lines afterGo = s.sync(100);
    EXPECT_FALSE(afterGo.hasPrefix("(debug) starting to ponder")) << afterGo.text();
}

// A short game against the pondering engine with clocks sent before each move,
// our moves alternating between its guess and another move, until both kinds
// have been seen.
TEST(XboardPonder, GameOfHitsAndMisses) {
    XboardSession s({"-t"});
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("hard");
    s.send("post");
    s.send("st 1");
    s.send("time 6000");
    s.send("otim 6000");
    s.userMove("d2d4");
    ASSERT_TRUE(s.engineMove().has_value());
    int hits = 0, misses = 0;
    for (int round = 0; round < 16 && (hits == 0 || misses == 0) && s.legalMoveCount() > 0; ++round) {
        // Without a second move in its line the engine has no guess and does not ponder.
        Lines predicted = s.readUntil("(debug) predicted reply = ");
        ASSERT_TRUE(predicted.found) << "round " << round << "\n" << predicted.text();
        const std::string guess = predicted.last() == "(debug) predicted reply = (null)" ? "" : guessIn(predicted);
        if (!guess.empty()) {
            Lines pondering = s.readUntil("(debug) starting to ponder");
            ASSERT_TRUE(pondering.found) << "round " << round << "\n" << pondering.text();
        }
        s.send("time " + std::to_string(5000 - round * 100));
        s.send("otim " + std::to_string(5000 - round * 100));
        const bool hit = !guess.empty() && hits <= misses;
        s.userMove(hit ? guess : someMoveOtherThan(s.board, guess));
        Lines reply;
        ASSERT_TRUE(s.engineMove(&reply).has_value()) << "round " << round;
        if (reply.hasPrefix("(debug) ponder ok")) ++hits;
        if (reply.hasPrefix("(debug) ponder failed, move in stack")) ++misses;
    }
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
    s.send("force");
    EXPECT_TRUE(s.sync(98).found);
}

// Moves the engine did not predict, in a game on the clock: each reply comes from a search
// that counts its time from the arrival of that move. The time its post line reports is
// therefore no more than the wall time from our move to the reply; a search timed from an
// earlier line would find its time spent at once and report seconds it never had.
TEST(XboardPonder, EveryMissIsSearchedFromTheArrivalOfItsMove) {
    XboardSession s({"-t"});
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("hard");
    s.send("post");
    s.send("level 0 1 0");   // a minute each: targets of about two seconds, pondering on
    s.send("time 6000");
    s.send("otim 6000");
    s.userMove("e2e4");
    ASSERT_TRUE(s.engineMove().has_value());
    for (int round = 0; round < 3; ++round) {
        const std::string guess = untilPondering(s);
        ASSERT_FALSE(guess.empty()) << "round " << round << "\n" << s.transcript();
        // Full clocks each time: a clock that fell faster than the real time would read as a delay
        // per move, which the engine keeps in reserve, and a target under a second ends pondering.
        s.send("time 6000");
        s.send("otim 6000");
        const std::string other = someMoveOtherThan(s.board, guess);
        const auto sent = std::chrono::steady_clock::now();
        s.userMove(other);
        Lines reply;
        ASSERT_TRUE(s.engineMove(&reply).has_value()) << "round " << round;
        const long wallCs = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - sent).count() / 10);
        // The post line of the reply's own search: the last one after the miss was taken.
        bool missed = false;
        std::optional<PostLine> post;
        for (const std::string& l : reply.lines) {
            if (l == "(debug) ponder failed, move in stack") missed = true;
            if (!missed) continue;
            if (auto p = readPostLine(l)) post = p;
        }
        ASSERT_TRUE(missed) << "round " << round << "\n" << reply.text();
        ASSERT_TRUE(post.has_value()) << "round " << round << "\n" << reply.text();
        EXPECT_LE(post->time, wallCs + 1) << "round " << round << ": reported " << post->time
                                          << " cs, " << wallCs << " cs passed\n" << reply.text();
    }
    s.send("force");
    EXPECT_TRUE(s.sync(96).found);
}

// Analyze mode: output for the position, a move played during the analysis
// starts it again on the new position, "." gives the status line, "exit" ends it.
TEST(XboardAnalyze, MovesStatusAndExit) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("post");
    s.send("analyze");
    Lines first = s.engine.readUntil([](const std::string& l) { return readPostLine(l) && readPostLine(l)->depth >= 3; },
                              Wait);
    ASSERT_TRUE(first.found) << first.text();
    EXPECT_FALSE(legalMoveFromText(s.board, firstWord(readPostLine(first.last())->pv).c_str()).isNull())
        << first.last();

    s.send(".");
    Lines status = s.readUntil("stat01: ");
    EXPECT_TRUE(status.found) << status.text();

    s.userMove("e2e4");
    Lines echo = s.readUntil("1. e2e4");
    ASSERT_TRUE(echo.found) << echo.text();
    // The analysis of the new position: its lines start with a move of Black.
    Lines second = s.engine.readUntil([](const std::string& l) { return readPostLine(l) && readPostLine(l)->depth >= 3; },
                               Wait);
    ASSERT_TRUE(second.found) << second.text();
    const std::string reply = firstWord(readPostLine(second.last())->pv);
    EXPECT_FALSE(legalMoveFromText(s.board, reply.c_str()).isNull()) << second.last();

    // "force" first, so that leaving analyze mode does not make the engine reply.
    s.send("force");
    s.send("exit");
    Lines after = s.sync(90);
    EXPECT_TRUE(after.found) << after.text();
    EXPECT_FALSE(after.hasPrefix("move ")) << after.text();
    // Out of analyze mode: a move in force mode is only recorded.
    s.userMove("e7e5");
    Lines recorded = s.sync(91);
    EXPECT_TRUE(recorded.hasPrefix("1. e7e5")) << recorded.text();
}

// Analyses that end by themselves (a mate found, a single legal move) do not
// start again and again: the engine waits for the next command.
TEST(XboardAnalyze, EndsByItselfOnMateAndOnASingleMove) {
    const char* fens[] = {
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",   // mate in one
        "7k/7p/7P/8/8/8/8/K7 b - - 0 1",       // one legal move
    };
    for (const char* fen : fens) {
        XboardSession s({"-t"});
        ASSERT_TRUE(s.ready());
        s.handshake();
        s.send("new");
        s.send("force");
        s.send(std::string("setboard ") + fen);
        s.send("post");
        s.send("analyze");
        Lines done = s.sync(95);
        ASSERT_TRUE(done.found) << fen << "\n" << done.text();
        // A restarted analysis would hold this ping until it ended too.
        Lines idle = s.sync(96);
        ASSERT_TRUE(idle.found) << fen;
        int searches = 0;
        for (const std::string& l : s.engine.transcript())
            if (l == "(debug) entering analysis search") ++searches;
        EXPECT_EQ(searches, 1) << fen;
        s.send("exit");
    }
}

namespace {

// The engine plays both sides with "go" until it announces a result; the result
// is checked against our own copy of the game.
void playBothSides(const std::string& fen, const std::string& depth, int maxPlies) {
    XboardSession s;
    ASSERT_TRUE(s.ready());
    s.handshake();
    s.send("new");
    s.send("easy");
    s.send("force");
    if (!fen.empty()) {
        s.send("setboard " + fen);
        ASSERT_TRUE(parseFen(s.board, fen.c_str()));
    }
    s.send(depth);
    std::string result;
    for (int ply = 0; ply < maxPlies && result.empty(); ++ply) {
        s.send("go");
        Lines after = s.sync(ply + 1000);
        ASSERT_TRUE(after.found);
        bool moved = false;
        for (const std::string& l : after.lines) {
            if (startsWith(l, "move ")) {
                const Move m = engineMoveOn(s.board, l.substr(5));
                ASSERT_FALSE(m.isNull()) << "illegal engine move " << l << "\n" << after.text();
                s.board.doMove(m);
                moved = true;
            }
            if (startsWith(l, "1-0 {") || startsWith(l, "0-1 {") || startsWith(l, "1/2-1/2 {")) result = l;
        }
        // Without a legal move the engine sends none and announces the end.
        ASSERT_TRUE(moved || !result.empty()) << after.text();
    }
    ASSERT_FALSE(result.empty()) << "no result after " << maxPlies << " plies";

    const int moves = s.legalMoveCount();
    const bool check = s.inCheck();
    const Material& w = s.board.getMaterial(White);
    const Material& b = s.board.getMaterial(Black);
    if (result == "1-0 {White mates}") {
        EXPECT_TRUE(moves == 0 && check && s.board.side == Black) << result;
    } else if (result == "0-1 {Black mates}") {
        EXPECT_TRUE(moves == 0 && check && s.board.side == White) << result;
    } else if (result == "1/2-1/2 {Stalemate}") {
        EXPECT_TRUE(moves == 0 && !check) << result;
    } else if (result == "1/2-1/2 {50 move rule}") {
        EXPECT_GE(s.board.halfMoveCounter, 100) << result;
    } else if (result == "1/2-1/2 {Repetition}") {
        EXPECT_GE(s.repetitions(), 2) << result;
    } else if (result == "1/2-1/2 {Insufficient material}") {
        EXPECT_TRUE(w.noPawns() && b.noPawns() && w.value() <= 2192 && b.value() <= 2192) << result;
    } else {
        ADD_FAILURE() << "unexpected result line: " << result;
    }
    // After the end the engine takes no more moves of the opponent outside force mode.
    EXPECT_TRUE(s.sync(1).found);
}

}  // namespace

TEST(XboardFullGame, EnginePlaysBothSidesToTheEnd) {
    struct Case {
        std::string fen, depth;
        int maxPlies;
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/4K2Q w - - 0 1", "sd 4", 200},     // king and queen against king
        {"7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", "sd 3", 200},     // a stalemate trap on the way
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", "sd 2", 10},      // no mating material: drawn at once
        {"8/8/8/8/8/5k2/5p2/5K2 b - - 0 1", "sd 3", 300},    // no progress: the fifty-move rule
        {"7k/5K2/6Q1/8/8/8/8/8 b - - 0 1", "sd 2", 3},       // the engine is stalemated
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "sd 2", 3},       // the engine is mated
        {"", "sd 1", 1200},                                  // whole games from the start
        {"", "sd 3", 1200},
        {"", "sd 4", 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen.empty() ? "initial position" : c.fen);
        playBothSides(c.fen, c.depth, c.maxPlies);
    }
}
