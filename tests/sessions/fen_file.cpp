// The FEN file named on the command line: a good one is the position searched; a bad or empty
// one is reported and the start position stands; the engine answers either way.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/sessions/harness.h"

namespace {

struct Case {
  const char* name;
  std::string content;
  bool reported;        // "illegal position in <file>" expected
  const char* bestmove; // the move expected, or "" for any move of the start position
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FenFile : public ::testing::TestWithParam<Case> {};

TEST_P(FenFile, IsLoadedOrReported) {
  const Case& c = GetParam();
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.writeFile("start.fen", c.content));
  ASSERT_TRUE(p.start({p.path("start.fen")}));
  p.writeLine("uci");
  p.writeLine("go depth 2");
  Lines got = p.readUntil("bestmove", 20000);
  ASSERT_TRUE(got.found) << got.text();
  EXPECT_EQ(got.hasPrefix("illegal position in "), c.reported) << got.text();
  const std::string move = got.last().substr(9, 4);
  if (*c.bestmove) {
    EXPECT_EQ(move, c.bestmove);
  } else {
    // a move of the start position: a pawn or knight of the first two ranks
    EXPECT_TRUE(move[1] == '1' || move[1] == '2') << got.last();
  }
  p.writeLine("quit");
  EXPECT_EQ(p.waitExit(10000).value_or(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Qa, FenFile,
    ::testing::Values(Case{"MateInOne", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1\n", false, "a1a8"},
                      Case{"NoLineEnd", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", false, "a1a8"},
                      Case{"Garbage", "garbage\n", true, ""}, Case{"Empty", "", true, ""},
                      Case{"NoKings", "8/8/8/8/8/8/8/8 w - - 0 1\n", true, ""},
                      Case{"Binary", std::string("\x01\xff\x00zz/8\n", 7), true, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
