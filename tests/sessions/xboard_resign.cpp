// The engine's resignation names the side it played: the side to move when it searched, also
// when the interface set the side only with "go" (no "white"/"black").
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/sessions/harness.h"

namespace {

struct Case {
  const char* name;
  const char* fen;       // the engine's side is to move and hopelessly lost
  const char* colour;    // "" or the obsolete "white"/"black" before go
  const char* expected;  // the result line
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Resign : public ::testing::TestWithParam<Case> {};

TEST_P(Resign, ResultNamesTheResigningSide) {
  const Case& c = GetParam();
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.start());
  for (const char* l : {"xboard", "protover 2", "new", "force"}) p.writeLine(l);
  p.writeLine(std::string("setboard ") + c.fen);
  // Enough on both clocks that resigning is allowed.
  for (const char* l : {"level 0 1 0", "time 6000", "otim 6000"}) p.writeLine(l);
  if (*c.colour) p.writeLine(c.colour);
  p.writeLine("go");
  Lines got = p.readUntil([](const std::string& l) { return l.find("resigns}") != std::string::npos; }, 20000);
  ASSERT_TRUE(got.found) << got.text();
  EXPECT_EQ(got.last(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Qa, Resign,
    ::testing::Values(Case{"WhiteAfterGo", "4k3/8/8/8/8/1qq5/8/4K3 w - - 0 1", "", "0-1 {White resigns}"},
                      Case{"BlackAfterGo", "4k3/8/1QQ5/8/8/8/8/4K3 b - - 0 1", "", "1-0 {Black resigns}"},
                      Case{"WhiteAfterWhite", "4k3/8/8/8/8/1qq5/8/4K3 w - - 0 1", "white", "0-1 {White resigns}"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
