// A go that is listed while an earlier search runs, with "quit" or the end of input behind it:
// every go is answered with one legal bestmove and the program ends, however long the listed go
// would search on its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/sessions/harness.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> lines;  // after "uci"
  bool closeInput;                 // end of input instead of (or after) the lines
  int bestmoves;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ListedGo : public ::testing::TestWithParam<Case> {};

TEST_P(ListedGo, EveryGoIsAnsweredAndTheProgramEnds) {
  const Case& c = GetParam();
  EngineProcess p;
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_TRUE(p.start());
  p.writeLine("uci");
  ASSERT_TRUE(p.readUntil("uciok", 10000).found);
  for (const auto& l : c.lines) p.writeLine(l);
  if (c.closeInput) p.closeStdin();
  auto status = p.waitExit(15000);
  if (!status) p.kill();
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, 0);
  while (p.readLine(2000)) {
  }
  int bestmoves = 0;
  for (const auto& l : p.transcript())
    if (l.compare(0, 9, "bestmove ") == 0) {
      ++bestmoves;
      EXPECT_NE(l, "bestmove 0000");
    }
  EXPECT_EQ(bestmoves, c.bestmoves);
}

INSTANTIATE_TEST_SUITE_P(
    Qa, ListedGo,
    ::testing::Values(Case{"InfiniteThenEnd", {"go infinite", "go infinite"}, true, 2},
                      Case{"InfiniteThenQuit", {"go infinite", "go infinite", "quit"}, false, 2},
                      Case{"PonderThenEnd", {"go", "go ponder wtime 663 btime 998"}, true, 2},
                      Case{"LongMovetimeThenQuit", {"go infinite", "go movetime 600000", "quit"}, false, 2},
                      Case{"TwoListedThenEnd", {"go infinite", "go infinite", "go infinite"}, true, 3}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
