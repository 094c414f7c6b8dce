// With several lines the engine still plays (and reports last) its best line, however the
// search ends: at its depth, on its clock or on "stop".
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sessions/harness.h"

namespace {

struct Case {
  const char* name;
  const char* fen;
  const char* go;
  const char* best;  // the one move far better than any other
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string pvStart(const std::string& info) {
  const size_t at = info.find(" pv ");
  if (at == std::string::npos) return "";
  std::istringstream in(info.substr(at + 4));
  std::string m;
  in >> m;
  return m;
}

class MultiPv : public ::testing::TestWithParam<Case> {};

TEST_P(MultiPv, BestmoveIsTheFirstLine) {
  const Case& c = GetParam();
  for (const char* lines : {"3", "10"}) {
    SCOPED_TRACE(std::string("MultiPV ") + lines);
    EngineProcess p;
    ASSERT_TRUE(p.ok()) << p.error();
    ASSERT_TRUE(p.start());
    p.writeLine("uci");
    p.writeLine(std::string("setoption name MultiPV value ") + lines);
    p.writeLine(std::string("position fen ") + c.fen);
    p.writeLine(c.go);
    Lines got = p.readUntil("bestmove", 20000);
    ASSERT_TRUE(got.found) << got.text();
    std::istringstream in(got.last());
    std::string word, move;
    in >> word >> move;
    EXPECT_EQ(move, c.best) << got.text();
    // The last plain info line (no "multipv") before bestmove reports that line.
    for (auto it = got.lines.rbegin(); it != got.lines.rend(); ++it)
      if (it->compare(0, 11, "info depth ") == 0) {
        EXPECT_EQ(pvStart(*it), c.best) << *it;
        break;
      }
    p.writeLine("quit");
    EXPECT_EQ(p.waitExit(10000).value_or(-1), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Qa, MultiPv,
    ::testing::Values(Case{"QueenHangsDepth", "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", "go depth 5", "d1d5"},
                      Case{"QueenHangsClock", "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", "go wtime 1000 btime 1000", "d1d5"},
                      Case{"RookHangsBlack", "3rk3/8/8/8/8/8/3Q4/4K3 b - - 0 1", "go depth 4", "d8d2"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
