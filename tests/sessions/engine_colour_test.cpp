// The engine's colour in xboard sessions where only "go" or the side to move
// names it (protocol 2 sends no "white" or "black"): the saved game's player
// and Elo tags, and the draw offers judged for the side the engine plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sessions/harness.h"

namespace {

class DrawOfferSession : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.ok()) << engine.error();
        ASSERT_TRUE(engine.start());
        ASSERT_TRUE(xboardHandshake(engine).found);
    }
    void send(const std::vector<std::string>& lines)
    {
        for (const std::string& l : lines)
            engine.writeLine(l);
    }
    // Every line up to the answer to a ping.
    Lines sync()
    {
        static int n = 0;
        Lines l = pingPong(engine, ++n);
        EXPECT_TRUE(l.found) << l.text();
        return l;
    }

    EngineProcess engine;
};

} // namespace

// The player and Elo tags of the saved game name the engine for the side it moved for.
TEST(EngineColour, SavedGameNamesTheSideTheEngineMovedFor)
{
    struct Case {
        const char* why;
        std::vector<std::string> lines;  // after "new", "name Opp" and "rating 2400 2000"
        bool engineWhite;
    };
    const std::vector<Case> cases = {
        {"go at the start", {"go"}, true},
        {"go after the opponent's move in force mode", {"force", "usermove e2e4", "go"}, false},
        {"a reply to the opponent's move", {"usermove e2e4"}, false},
        {"a reply as White from a set-up position", {"setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "usermove e8d7"},
         true},
        {"go for Black, then go for White", {"force", "usermove e2e4", "go", "go"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EngineProcess e;
        ASSERT_TRUE(e.ok()) << e.error();
        ASSERT_TRUE(e.start());
        for (const char* l : {"xboard", "protover 2", "new", "name Opp", "rating 2400 2000", "sd 2"})
            e.writeLine(l);
        for (const std::string& l : c.lines) {
            e.writeLine(l);
            if (l == "go") {
                ASSERT_TRUE(e.readUntil("move ", Wait).found);
            }
        }
        if (c.lines.back() != "go") {
            ASSERT_TRUE(e.readUntil("move ", Wait).found);
        }
        e.writeLine("quit");
        ASSERT_TRUE(e.waitExit(Wait).has_value());
        const std::string pgn = e.readFile("games.pgn").value_or("");
        const std::string engineName = "\"Tolvex 10.4 QX\"]";
        const std::string white = c.engineWhite ? engineName : "\"Opp\"]";
        const std::string black = c.engineWhite ? "\"Opp\"]" : engineName;
        EXPECT_NE(pgn.find("[White " + white), std::string::npos) << pgn;
        EXPECT_NE(pgn.find("[Black " + black), std::string::npos) << pgn;
        EXPECT_NE(pgn.find(c.engineWhite ? "[WhiteElo \"2400\"]" : "[WhiteElo \"2000\"]"), std::string::npos) << pgn;
        EXPECT_NE(pgn.find(c.engineWhite ? "[BlackElo \"2000\"]" : "[BlackElo \"2400\"]"), std::string::npos) << pgn;
    }
}

// A draw offer after the engine's move counts the material of the side it moved for: a lone king
// of its own accepts, the opponent's lone king does not (the won rook ending).
TEST_F(DrawOfferSession, JudgedForTheSideTheEngineMovedFor)
{
    struct Case {
        const char* why;
        std::vector<std::string> lines;  // up to the engine's move
        bool accepts;
    };
    const std::vector<Case> cases = {
        {"go as White in the won rook ending",
         {"force", "setboard 8/6K1/7p/5k2/8/3R4/8/8 w - - 0 1", "go"}, false},
        {"go as White against a lone king", {"force", "setboard 8/6K1/8/5k2/8/3R4/8/8 w - - 0 1", "go"}, false},
        {"a reply as White against a lone king", {"setboard 8/6K1/8/5k2/8/3R4/8/8 b - - 0 1", "usermove f5e5"},
         false},
        {"go as Black in the won rook ending", {"force", "setboard 8/8/3r4/8/5K2/7P/6k1/8 b - - 0 1", "go"}, false},
        {"go as White with a lone king", {"force", "setboard 8/6k1/8/5K2/8/3r4/8/8 w - - 0 1", "go"}, true},
        {"go as Black with a lone king", {"force", "setboard 8/6k1/8/5K2/8/3R4/8/8 b - - 0 1", "go"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        send({"new", "sd 4"});
        send(c.lines);
        const Lines moved = engine.readUntil("move ", Wait);
        ASSERT_TRUE(moved.found) << moved.text();
        engine.writeLine("draw");
        const Lines answer = sync();
        EXPECT_EQ(answer.hasLine("offer draw"), c.accepts) << answer.text();
    }
}
