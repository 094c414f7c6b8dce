// UCI sessions with the engine behind pipes. Every "bestmove" and its
// "ponder" move is checked against our own copy of the position.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/tables.h"
#include "tests/sessions/harness.h"

namespace {

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void initTables()
{
    static bool done = false;
    if (!done) {
        initBitboards();
        initAttackTables();
        done = true;
    }
}

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

std::vector<std::string> words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The position a "position" command sets up, on our own board.
struct Position {
    Board board;
    std::vector<std::string> moves;
    explicit Position(const std::string& fen = StartFen) { initTables(); EXPECT_TRUE(parseFen(board, fen.c_str())); }
    bool play(const std::string& text)
    {
        Move m = legalMoveFromText(board, text.c_str());
        if (m.isNull())
            return false;
        board.doMove(m);
        moves.push_back(text);
        return true;
    }
    int legalMoveCount()
    {
        Move list[MaxMoves];
        return generateLegalMoves(board, list);
    }
};

// Checks a "bestmove" line on the position it answers: the move is legal (or
// "0000" exactly when there is none) and a ponder move is legal after it.
// Returns the move text.
std::string checkBestMove(const std::string& line, Position pos)
{
    std::vector<std::string> w = words(line);
    EXPECT_GE(w.size(), 2u) << line;
    if (w.size() < 2)
        return "";
    EXPECT_EQ(w[0], "bestmove");
    if (w[1] == "0000") {
        EXPECT_EQ(pos.legalMoveCount(), 0) << line;
        EXPECT_EQ(w.size(), 2u) << line;
        return w[1];
    }
    EXPECT_TRUE(pos.play(w[1])) << "illegal bestmove: " << line;
    if (w.size() > 2) {
        EXPECT_EQ(w.size(), 4u) << line;
        EXPECT_EQ(w[2], "ponder") << line;
        if (w.size() == 4) {
            EXPECT_TRUE(pos.play(w[3])) << "illegal ponder move: " << line;
        }
    }
    return w[1];
}

class Uci {
public:
    explicit Uci(const std::vector<std::string>& args = {})
    {
        initTables();
        if (engine.ok())
            started = engine.start(args);
    }
    EngineProcess engine;
    bool started = false;

    bool ready() const { return engine.ok() && started; }

    // "uci" up to "uciok".
    Lines hello()
    {
        engine.writeLine("uci");
        return engine.readUntil("uciok", Wait);
    }
    void send(const std::string& s) { engine.writeLine(s); }
    Lines until(const std::string& prefix) { return engine.readUntil(prefix, Wait); }
    // Sends the lines, then reads up to the answer of "isready".
    Lines sync()
    {
        send("isready");
        return until("readyok");
    }
    // Lines that arrive within ms; for checks that something does NOT come.
    std::vector<std::string> quietFor(int ms)
    {
        std::vector<std::string> got;
        while (auto l = engine.readLine(ms))
            got.push_back(*l);
        return got;
    }
    std::string bestMove(const Position& pos)
    {
        Lines l = until("bestmove");
        EXPECT_TRUE(l.found) << l.text();
        return l.found ? checkBestMove(l.last(), pos) : "";
    }
};

bool anyBestMove(const std::vector<std::string>& lines)
{
    for (const std::string& l : lines)
        if (startsWith(l, "bestmove"))
            return true;
    return false;
}

int countPrefix(const std::vector<std::string>& lines, const std::string& p)
{
    int n = 0;
    for (const std::string& l : lines)
        n += startsWith(l, p);
    return n;
}

}  // namespace

TEST(UciSession, BannerIdentificationAndOptions)
{
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    EXPECT_EQ(e.engine.readLine(Wait), "Tolvex 10.4 QX");
    Lines l = e.hello();
    ASSERT_TRUE(l.found) << l.text();
    const std::vector<std::string> expected = {
        "id name Tolvex 10.4 QX (SMP)",
        "id author Varnholt",
        "option name Hash type spin default 8 min 4 max 1000",
        "option name Ponder type check default false",
        "option name NalimovPath type string default <empty>",
        "option name NalimovCache type spin default 1 min 1 max 32",
        "option name MultiPV type spin default 1 min 1 max 10",
        "option name OwnBook type check default true",
        "option name Threads type spin default 1 min 1 max 16",
        "uciok",
    };
    EXPECT_EQ(l.lines, expected);
    // A second "uci" identifies again; the delayed start runs once.
    Lines again = e.hello();
    EXPECT_EQ(again.lines, expected);
    // The directory is fresh: the delayed start creates the learning file and says so, once, as a
    // line of the protocol.
    EXPECT_EQ(e.sync().lines, (std::vector<std::string>{"info string Creating new position.bin", "readyok"}));
    EXPECT_EQ(e.sync().lines, std::vector<std::string>{"readyok"});
}

TEST(UciSession, OptionValuesOutOfRangeAreHeldAndTheEngineGoesOn)
{
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    for (const char* line : {"setoption name Hash value 99999999999999999999",
                             "setoption name Hash value -5",
                             "setoption name Hash value 16",
                             "setoption name MultiPV value 0",
                             "setoption name MultiPV value 500",
                             "setoption name Threads value 1000",
                             "setoption name Threads value -3",
                             "setoption name NalimovCache value 77",
                             "setoption name Ponder value true",
                             "setoption name OwnBook value false",
                             "setoption name",
                             "setoption name Unknown value 3",
                             "setoption name MultiPV value 1"})
        e.send(line);
    ASSERT_TRUE(e.sync().found);
    Position pos;
    e.send("position startpos");
    e.send("go depth 3");
    e.bestMove(pos);
}

TEST(UciSession, IsreadyDuringASearchIsAnsweredAtOnce)
{
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    e.send("position startpos");
    e.send("go infinite");
    e.send("isready");
    Lines l = e.until("readyok");
    ASSERT_TRUE(l.found) << l.text();
    EXPECT_FALSE(anyBestMove(l.lines)) << l.text();
    e.send("stop");
    Position pos;
    e.bestMove(pos);
    // The listed "stop" finds nothing left to send.
    std::vector<std::string> after = e.sync().lines;
    EXPECT_EQ(countPrefix(after, "bestmove"), 0);
}

TEST(UciSession, PositionsWithMovesAndFixedDepth)
{
    struct Case {
        const char* fen;   // nullptr: startpos
        const char* moves;
    };
    const Case cases[] = {
        {nullptr, ""},
        {nullptr, "e2e4 e7e5 g1f3 b8c6"},
        // Castling in king-move form, then a promotion.
        {"r3k2r/pPpppppp/8/8/8/8/PPPPPPP1/R3K2R w KQkq - 0 1", "e1g1 e8g8 b7a8q"},
        // En passant.
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4 d4e3"},
        // Under-promotion to a knight with check.
        {"8/5P1k/8/8/8/8/8/K7 w - - 0 1", "f7f8n"},
    };
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    for (const Case& c : cases) {
        Position pos(c.fen ? c.fen : StartFen);
        std::string line = c.fen ? std::string("position fen ") + c.fen : std::string("position startpos");
        if (*c.moves) {
            line += " moves ";
            line += c.moves;
            for (const std::string& m : words(c.moves))
                ASSERT_TRUE(pos.play(m)) << m;
        }
        e.send(line);
        e.send("go depth 3");
        SCOPED_TRACE(line);
        e.bestMove(pos);
    }
}

TEST(UciSession, IllegalMoveInPositionKeepsThePositionReached)
{
    struct Case {
        const char* line;
        const char* reported;   // move text of the "info string" line
        const char* played;     // the moves that stand
    };
    const Case cases[] = {
        {"position startpos moves e2e4 e7e4 d2d4", "e7e4", "e2e4"},
        {"position startpos moves e2e5", "e2e5", ""},
        {"position startpos moves e2e4 e7e5 e1g1", "e1g1", "e2e4 e7e5"},   // castling through pieces
        {"position startpos moves g1f3 a7a5 zz99", "zz99", "g1f3 a7a5"},
        {"position startpos moves e2e4 d7d5 e4d5 c7c5 d5c6 b8a6 c6b7 c8d7 b7a8x", "b7a8x",
         "e2e4 d7d5 e4d5 c7c5 d5c6 b8a6 c6b7 c8d7"},   // no such promotion piece
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8", "a7a8", ""},   // promotion without a piece
    };
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = c.line;
        const size_t fenAt = text.find("fen ");
        Position pos(fenAt == std::string::npos ? std::string(StartFen)
                                                : text.substr(fenAt + 4, text.find(" moves") - fenAt - 4));
        for (const std::string& m : words(c.played))
            ASSERT_TRUE(pos.play(m));
        e.send(c.line);
        Lines l = e.until("info string illegal move:");
        ASSERT_TRUE(l.found);
        EXPECT_EQ(l.last(), std::string("info string illegal move: ") + c.reported);
        e.send("go depth 2");
        e.bestMove(pos);
    }
}

TEST(UciSession, NoLegalMoveAnswersBestmove0000)
{
    const char* const fens[] = {
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",   // mated
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                  // stalemate
    };
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        for (const char* go : {"go depth 3", "go movetime 50", "go wtime 1000 btime 1000"}) {
            e.send(std::string("position fen ") + fen);
            e.send(go);
            Lines l = e.until("bestmove");
            ASSERT_TRUE(l.found) << l.text();
            EXPECT_EQ(l.last(), "bestmove 0000");
        }
        // Infinite: the answer waits for "stop", and comes exactly once.
        e.send(std::string("position fen ") + fen);
        e.send("go infinite");
        EXPECT_FALSE(anyBestMove(e.sync().lines));
        e.send("stop");
        Lines l = e.until("bestmove");
        EXPECT_EQ(l.last(), "bestmove 0000");
        EXPECT_EQ(countPrefix(e.sync().lines, "bestmove"), 0);
    }
}

TEST(UciSession, MovetimeAnswers)
{
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    Position pos;
    pos.play("d2d4");
    e.send("position startpos moves d2d4");
    e.send("go movetime 100");
    e.bestMove(pos);
}

TEST(UciSession, ShortGameOnTheClock)
{
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    e.send("ucinewgame");
    ASSERT_TRUE(e.sync().found);
    Position pos;
    int wtime = 3000, btime = 3000;
    for (int ply = 0; ply < 8 && pos.legalMoveCount() > 0; ++ply) {
        std::string line = "position startpos";
        if (!pos.moves.empty()) {
            line += " moves";
            for (const std::string& m : pos.moves)
                line += " " + m;
        }
        e.send(line);
        e.send("go wtime " + std::to_string(wtime) + " btime " + std::to_string(btime) +
               " winc 100 binc 100" + (ply == 3 ? " movestogo 5" : ""));
        const std::string m = e.bestMove(pos);
        ASSERT_FALSE(m.empty());
        ASSERT_TRUE(pos.play(m));
    }
}

TEST(UciSession, InfiniteSearchAnswersOnlyAfterStop)
{
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    // One legal move and a mate in one: searches that end by themselves.
    const char* const fens[] = {
        "7k/8/5K2/8/8/8/8/6R1 b - - 0 1",         // Kh7 is the only move
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",      // Ra8 mates
        StartFen,
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        Position pos(fen);
        e.send(std::string("position fen ") + fen);
        e.send("go infinite");
        EXPECT_FALSE(anyBestMove(e.quietFor(300)));
        EXPECT_FALSE(anyBestMove(e.sync().lines));
        e.send("stop");
        e.bestMove(pos);
        EXPECT_EQ(countPrefix(e.sync().lines, "bestmove"), 0);
    }
}

TEST(UciSession, PonderThenPonderhitOrStop)
{
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    e.send("setoption name Ponder value true");
    for (const char* release : {"ponderhit", "stop"}) {
        SCOPED_TRACE(release);
        // The GUI has played the guess e7e5 already.
        Position pos;
        pos.play("e2e4");
        pos.play("e7e5");
        e.send("position startpos moves e2e4 e7e5");
        e.send("go ponder wtime 2000 btime 2000 winc 0 binc 0");
        EXPECT_FALSE(anyBestMove(e.sync().lines));
        e.send(release);
        e.bestMove(pos);
        EXPECT_EQ(countPrefix(e.sync().lines, "bestmove"), 0);
    }
    // A ponder search that ends by itself still waits for the GUI.
    Position one("7k/8/5K2/8/8/8/8/6R1 b - - 0 1");
    e.send("position fen 7k/8/5K2/8/8/8/8/6R1 b - - 0 1");
    e.send("go ponder depth 2");
    EXPECT_FALSE(anyBestMove(e.quietFor(300)));
    e.send("ponderhit");
    e.bestMove(one);
    EXPECT_EQ(countPrefix(e.sync().lines, "bestmove"), 0);
}

TEST(UciSession, QuitDuringASearchAnswersAndEnds)
{
    for (const char* go : {"go infinite", "go ponder wtime 5000 btime 5000", "go depth 30"}) {
        SCOPED_TRACE(go);
        Uci e;
        ASSERT_TRUE(e.ready()) << e.engine.error();
        ASSERT_TRUE(e.hello().found);
        Position pos;
        e.send("position startpos");
        e.send(go);
        ASSERT_TRUE(e.sync().found);
        e.send("quit");
        e.bestMove(pos);
        Lines l = e.until("quit");
        EXPECT_TRUE(l.found) << l.text();
        EXPECT_EQ(e.engine.waitExit(Wait), 0);
    }
}

TEST(UciSession, EndOfInputActsAsQuit)
{
    // While idle, and while searching without end.
    for (bool searching : {false, true}) {
        SCOPED_TRACE(searching);
        Uci e;
        ASSERT_TRUE(e.ready()) << e.engine.error();
        ASSERT_TRUE(e.hello().found);
        Position pos;
        if (searching) {
            e.send("position startpos");
            e.send("go infinite");
            ASSERT_TRUE(e.sync().found);
        }
        e.engine.closeStdin();
        if (searching)
            e.bestMove(pos);
        Lines l = e.until("quit");
        EXPECT_TRUE(l.found) << l.text();
        EXPECT_EQ(e.engine.waitExit(Wait), 0);
    }
}

TEST(UciSession, OverlongLineIsDroppedWhole)
{
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    // One character too many: the tail "quit" must not run as a command.
    e.send(std::string(16383, 'x') + "quit");
    Lines l = e.sync();
    ASSERT_TRUE(l.found) << "engine ended on the tail of a long line";
    // Dropped without a word: a UCI interface reads every line of standard output as protocol.
    EXPECT_FALSE(l.hasPrefix("(debug)")) << l.text();
    // The longest line that fits is delivered whole.
    std::string line = "position startpos moves e2e4";
    line += std::string(16383 - line.size(), ' ');
    e.send(line);
    e.send("go depth 2");
    Position pos;
    pos.play("e2e4");
    e.bestMove(pos);
}

TEST(UciSession, PendingLinesRunInArrivalOrderAfterTheSearch)
{
    Uci e;
    ASSERT_TRUE(e.ready()) << e.engine.error();
    ASSERT_TRUE(e.hello().found);
    Position first;
    Position second;
    second.play("g1f3");
    e.send("position startpos");
    e.send("go infinite");
    ASSERT_TRUE(e.sync().found);
    // Arrive during the search; run after it, in this order.
    e.send("stop");
    e.send("position startpos moves g1f3");
    e.send("go depth 2");
    e.bestMove(first);
    e.bestMove(second);
}

TEST(UciSession, CommandLineAndStartUpFailures)
{
    {
        EngineProcess p(EngineProcess::defaultProgram(), {});
        ASSERT_TRUE(p.ok()) << p.error();
        ASSERT_TRUE(p.start());
        EXPECT_EQ(p.waitExit(Wait), 255);
        EXPECT_NE(p.errorOutput().find("Error: can't start chess engine, missing bitbase files"), std::string::npos)
            << p.errorOutput();
    }
    {
        Uci e({"-c", "0"});
        ASSERT_TRUE(e.ready());
        EXPECT_EQ(e.engine.waitExit(Wait), 255);
        EXPECT_NE(e.engine.errorOutput().find("-c parameter must be >=1"), std::string::npos);
    }
    {
        Uci e({"-icsx", "-c"});   // a value missing at the end must not be read past the arguments
        ASSERT_TRUE(e.ready());
        ASSERT_TRUE(e.hello().found);
        e.send("quit");
        EXPECT_EQ(e.engine.waitExit(Wait), 0);
        EXPECT_NE(e.engine.errorOutput().find("Warning: unknown option: icsx"), std::string::npos);
    }
    {
        Uci e({"missing.fen"});
        ASSERT_TRUE(e.ready());
        Lines l = e.until("file not found: missing.fen");
        EXPECT_TRUE(l.found) << l.text();
        EXPECT_EQ(e.engine.waitExit(Wait), 255);
    }
}

TEST(UciSession, PositionFromAFenFileOnTheCommandLine)
{
    const char* fen = "4k3/8/8/8/8/8/3PPP2/4K3 b - - 0 1";
    EngineProcess p;
    ASSERT_TRUE(p.ok()) << p.error();
    ASSERT_TRUE(p.writeFile("start.fen", std::string(fen) + "\n"));
    ASSERT_TRUE(p.start({"start.fen"}));
    EXPECT_TRUE(p.readUntil("loading start.fen", Wait).found);
    p.writeLine("uci");
    ASSERT_TRUE(p.readUntil("uciok", Wait).found);
    p.writeLine("go depth 2");
    Lines l = p.readUntil("bestmove", Wait);
    ASSERT_TRUE(l.found) << l.text();
    checkBestMove(l.last(), Position(fen));
}
