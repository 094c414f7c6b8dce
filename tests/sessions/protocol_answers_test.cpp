// What the engine answers where an interface relies on the exact reply: a
// move it cannot read, a thread count beyond the pool in the options file,
// and UCI standard output when the side to move has no move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sessions/harness.h"

// A "usermove" that names no move of the position is refused as an illegal move, whatever its
// text, so that xboard takes it back; the game goes on from the same position.
TEST(ProtocolAnswers, UnreadableUsermoveIsAnIllegalMove)
{
    struct Case {
        const char* text;
        bool force;
    };
    const Case cases[] = {
        {"xyzzy", false}, {"xyzzy", true}, {"e2e5", false}, {"Qh5", false}, {"e9e4", true}, {"z", false},
    };
    EngineProcess e;
    ASSERT_TRUE(e.ok()) << e.error();
    ASSERT_TRUE(e.start());
    ASSERT_TRUE(xboardHandshake(e).found);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        e.writeLine("new");
        e.writeLine("sd 2");
        if (c.force)
            e.writeLine("force");
        e.writeLine(std::string("usermove ") + c.text);
        const Lines answer = pingPong(e, ++n);
        ASSERT_TRUE(answer.found) << answer.text();
        EXPECT_TRUE(answer.hasLine(std::string("Illegal move: ") + c.text)) << answer.text();
        EXPECT_FALSE(answer.hasPrefix("Error")) << answer.text();
        EXPECT_FALSE(answer.hasPrefix("move ")) << answer.text();
        // The position is the one before: White's move is still legal and, out of force mode, answered.
        e.writeLine("usermove e2e4");
        if (!c.force) {
            const Lines reply = e.readUntil("move ", Wait);
            EXPECT_TRUE(reply.found) << reply.text();
        }
        const Lines after = pingPong(e, ++n);
        EXPECT_FALSE(after.hasPrefix("Illegal move")) << after.text();
    }
}

// More threads in tolvex.rc than the pool has slots is as many as it has; none at all is refused.
TEST(ProtocolAnswers, ThreadCountInTheOptionsFileIsHeldToThePool)
{
    struct Case {
        const char* rc;
        int threads;
    };
    const Case cases[] = {{"search.ncpus=32\n", 16}, {"search.ncpus=17\n", 16}, {"search.ncpus=16\n", 16},
                          {"search.ncpus=3\n", 3},   {"search.ncpus=0\n", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rc);
        const std::string count = std::to_string(c.threads);
        {
            EngineProcess e;
            ASSERT_TRUE(e.ok()) << e.error();
            ASSERT_TRUE(e.writeFile("tolvex.rc", c.rc));
            ASSERT_TRUE(e.start());
            const Lines l = xboardHandshake(e);
            ASSERT_TRUE(l.found) << l.text();
            const std::string name = "(" + count + (c.threads < 2 ? " cpu)" : " cpus)");
            EXPECT_NE(l.text().find(name), std::string::npos) << l.text();
            // A search on that many threads answers.
            e.writeLine("new");
            e.writeLine("sd 6");
            e.writeLine("go");
            const Lines moved = e.readUntil("move ", Wait);
            EXPECT_TRUE(moved.found) << moved.text();
        }
        {
            EngineProcess e;
            ASSERT_TRUE(e.ok()) << e.error();
            ASSERT_TRUE(e.writeFile("tolvex.rc", c.rc));
            ASSERT_TRUE(e.start());
            e.writeLine("uci");
            const Lines l = e.readUntil("uciok", Wait);
            ASSERT_TRUE(l.found) << l.text();
            EXPECT_TRUE(l.hasPrefix("option name Threads type spin default " + count + " min 1 max ")) << l.text();
        }
    }
}

// Mated or stalemated, a UCI search answers "bestmove 0000" and writes nothing that is not UCI.
TEST(ProtocolAnswers, UciWithNoMoveWritesOnlyProtocolLines)
{
    const char* positions[] = {
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  // White is mated
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                  // Black is stalemated
    };
    for (const char* fen : positions) {
        SCOPED_TRACE(fen);
        EngineProcess e;
        ASSERT_TRUE(e.ok()) << e.error();
        ASSERT_TRUE(e.start());
        e.writeLine("uci");
        ASSERT_TRUE(e.readUntil("uciok", Wait).found);
        e.writeLine("isready");
        ASSERT_TRUE(e.readUntil("readyok", Wait).found);
        for (const char* go : {"go depth 3", "go movetime 50", "go wtime 1000 btime 1000"}) {
            e.writeLine(std::string("position fen ") + fen);
            e.writeLine(go);
            Lines l = e.readUntil("bestmove", Wait);
            ASSERT_TRUE(l.found) << l.text();
            // Anything written after the answer shows before the next one.
            e.writeLine("isready");
            const Lines more = e.readUntil("readyok", Wait);
            ASSERT_TRUE(more.found) << more.text();
            l.lines.insert(l.lines.end(), more.lines.begin(), more.lines.end());
            int bestmoves = 0;
            for (const std::string& line : l.lines) {
                if (line == "bestmove 0000")
                    ++bestmoves;
                else
                    EXPECT_TRUE(line.rfind("info ", 0) == 0 || line == "readyok") << go << ": " << line;
            }
            EXPECT_EQ(bestmoves, 1) << l.text();
        }
    }
}

// An over-long line is dropped whole in both protocols; xboard is told, a UCI interface gets no
// line that is not UCI.
TEST(ProtocolAnswers, OverLongLineIsReportedOnlyOutsideUci)
{
    for (const bool uci : {true, false}) {
        SCOPED_TRACE(uci ? "UCI" : "xboard");
        EngineProcess e;
        ASSERT_TRUE(e.ok()) << e.error();
        ASSERT_TRUE(e.start());
        if (uci) {
            e.writeLine("uci");
            ASSERT_TRUE(e.readUntil("uciok", Wait).found);
            e.writeLine("isready");  // the delayed start, with what it has to say
            ASSERT_TRUE(e.readUntil("readyok", Wait).found);
        } else {
            ASSERT_TRUE(xboardHandshake(e).found);
        }
        e.writeLine("position startpos moves " + std::string(20000, 'x'));
        const std::string last = uci ? "readyok" : "pong 1";
        e.writeLine(uci ? "isready" : "ping 1");
        const Lines l = e.readUntil(last, Wait);
        ASSERT_TRUE(l.found) << l.text();
        if (uci) {
            EXPECT_EQ(l.lines, std::vector<std::string>{"readyok"}) << l.text();
        } else {
            EXPECT_TRUE(l.hasLine("(debug) warning: command buffer full")) << l.text();
        }
    }
}
