// The longest mate the solver counts: a table whose longest distance is exactly the limit solves as
// it does without one (the ply past the limit only makes sure that nothing more is decided), one ply
// less fails. So a table such as kppkp, lost in 127 moves (254 plies, the most a code holds), is
// solved, and one with a longer mate is refused rather than cut short.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/solved.h"

namespace {

using namespace tbgen;

TEST(Limit, TheLongestMateCountsUpToItsPly) {
  // The bare king is lost in 16 moves (32 plies), the longest in king and rook against king.
  const Table& whole = tbtest::solved("krk");
  Code longest = 0;
  for (int side = 0; side < 2; ++side)
    longest = std::max(longest, *std::max_element(whole.codes[side].begin(), whole.codes[side].end()));
  ASSERT_TRUE(codeIsLoss(longest));
  EXPECT_EQ(longest - 1, 32);
  Material m;
  ASSERT_TRUE(parseMaterial("krk", m));
  auto subtable = [](const std::string& n) { return &tbtest::solved(n); };
  SolveOptions options = tbtest::store().options();
  options.maxPlies = longest - 1;
  Table t;
  std::string error;
  ASSERT_TRUE(solve(m, subtable, options, t, &error)) << error;
  for (int side = 0; side < 2; ++side) EXPECT_TRUE(t.codes[side] == whole.codes[side]) << side;
  options.maxPlies = longest - 2;
  EXPECT_FALSE(solve(m, subtable, options, t, &error));
  EXPECT_EQ(error, "a mate is longer than the solver counts");
}

}  // namespace
