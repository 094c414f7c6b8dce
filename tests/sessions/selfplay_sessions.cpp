// Short refereed games of the engine against itself at a fixed depth, in both protocols: every
// move legal, the game ends as the referee sees it, the engines agree with the result.
// Games on the clock are run by hand: build/bin/selfplay --uci|--xboard --games 20.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "tools/selfplay/game.h"

namespace {

struct Case {
  const char* name;
  bool uci;
  uint64_t seed;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FixedDepthGame : public ::testing::TestWithParam<Case> {};

TEST_P(FixedDepthGame, IsPlayedToItsEndWithoutFault) {
  Settings s;
  s.uci = GetParam().uci;
  s.depth = 2;
  s.ms = 600000;  // the clocks only matter for the engines' resignation rules here
  s.inc = 0;
  s.maxPlies = 160;
  std::mt19937_64 rng(GetParam().seed);
  GameRecord g = playGame(s, rng);
  std::string faults;
  for (const auto& f : g.faults) faults += f + "\n";
  EXPECT_TRUE(g.faults.empty()) << faults;
  EXPECT_FALSE(g.reason.empty());
}

INSTANTIATE_TEST_SUITE_P(Qa, FixedDepthGame,
                         ::testing::Values(Case{"Uci", true, 7}, Case{"Uci2", true, 9}, Case{"Xboard", false, 8},
                                           Case{"Xboard2", false, 10}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
