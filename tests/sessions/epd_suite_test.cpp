// The "test" and "eval" words through the program: a small suite of our own,
// its summary, an output file, and evaluations of FEN files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sessions/harness.h"

namespace {

bool has(const Lines& l, const std::string& line)
{
    for (const std::string& s : l.lines)
        if (s == line)
            return true;
    return false;
}

class EpdSession : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.ok()) << engine.error();
        ASSERT_TRUE(engine.writeFile("suite.epd",
                                     "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"mate1\";\n"
                                     "k7/8/2K5/8/8/8/8/6R1 w - - bm Kb6 Kc7; id \"mate2\";\n"
                                     "8/8/8/8 w - - bm e4; id \"badfen\";\n"
                                     "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Ke4; id \"illegal\";\n"));
        ASSERT_TRUE(engine.writeFile("draw.fen", "4k3/8/4P3/4K3/8/8/8/8 w - - 0 1\n"));
        ASSERT_TRUE(engine.writeFile("open.fen", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"));
        ASSERT_TRUE(engine.start());
    }
    EngineProcess engine;
};

TEST_F(EpdSession, ASuiteRunsToItsSummary)
{
    engine.writeLine("test suite.epd 1 -x 1");
    const Lines l = engine.readUntil("test complete", Wait);
    ASSERT_TRUE(l.found) << l.text();
    EXPECT_TRUE(has(l, "\"mate1\" bm Rd8#")) << l.text();
    EXPECT_TRUE(has(l, "\"mate2\" bm Kb6 Kc7")) << l.text();
    EXPECT_TRUE(l.hasPrefix("result:\tRd8#\t")) << l.text();
    EXPECT_TRUE(has(l, "solution times:"));
    EXPECT_TRUE(has(l, "correct : 2/2")) << l.text();
    EXPECT_TRUE(l.hasPrefix("avg. nodes to solution : ")) << l.text();
    EXPECT_TRUE(l.hasPrefix("avg. depth to solution : ")) << l.text();
    EXPECT_TRUE(l.hasPrefix("avg. time to solution  : ")) << l.text();
    engine.writeLine("quit");
    ASSERT_TRUE(engine.waitExit(Wait).has_value());
    const std::string errors = engine.errorOutput();
    EXPECT_NE(errors.find("error in EPD record : Bad EPD record: FEN board description missing or invalid"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("illegal or invalid solution move(s) for EPD record \"illegal\""), std::string::npos)
        << errors;
    // After a test run the program ends without its "quit" line.
    for (const std::string& s : engine.transcript())
        EXPECT_NE(s, "quit");
}

TEST_F(EpdSession, TheOutputFileTakesTheRunAndTheConsoleTheEnd)
{
    engine.writeLine("test suite.epd 1 -x 1 results.txt");
    const Lines l = engine.readUntil("test complete", Wait);
    ASSERT_TRUE(l.found) << l.text();
    EXPECT_FALSE(has(l, "solution times:")) << l.text();
    const auto file = engine.readFile("results.txt");
    ASSERT_TRUE(file.has_value());
    EXPECT_NE(file->find("correct : 2/2"), std::string::npos) << *file;
    // Afterwards the console has the output back.
    engine.writeLine("ping 7");
    EXPECT_TRUE(engine.readUntil("pong 7", Wait).found);
}

TEST_F(EpdSession, EvalReadsAFenFile)
{
    engine.writeLine("ping 0");
    ASSERT_TRUE(engine.readUntil("pong 0", Wait).found);
    engine.writeLine("eval draw.fen");
    engine.writeLine("eval open.fen");
    engine.writeLine("eval missing.fen");
    engine.writeLine("ping 1");
    const Lines l = engine.readUntil("pong 1", Wait);
    ASSERT_TRUE(l.found) << l.text();
    std::vector<std::string> got;
    for (const std::string& s : l.lines)
        if (s != "pong 1")
            got.push_back(s.rfind("score = ", 0) == 0 ? "score = ..." : s);
    const std::vector<std::string> expected = {
        "position evaluates to draw (statically)", "score = ...", "score = ...", "File not found, or bad format.",
    };
    EXPECT_EQ(got, expected) << l.text();
}

}  // namespace
