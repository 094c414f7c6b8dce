// Four-man tables from the solver against published figures and against their own moves, with
// the en passant positions of king and pawn against king and pawn, and solved again with the
// tables their promotions lead to kept in slices. Slow: the label keeps it out of CI.
#include <gtest/gtest.h>

#include "tests/tools/reader.h"
#include "tests/tools/slicecheck.h"
#include "tests/tools/solved.h"

namespace {

int longestWin(const tbgen::Table& t, int side) {
  int longest = 0;
  for (tbgen::Code c : t.codes[side])
    if (tbgen::codeIsWin(c)) longest = std::max(longest, tbgen::codeMoves(c));
  return longest;
}

// The longest mates in moves, the stronger side to move, as published for these endings.
TEST(FourMen, LongestMatesAreThePublishedOnes) {
  const struct {
    const char* table;
    int moves;
  } cases[] = {{"kqkr", 35}, {"kbnk", 33}, {"kbbk", 19}, {"krkn", 40}};
  for (const auto& c : cases) EXPECT_EQ(longestWin(tbtest::solved(c.table), 0), c.moves) << c.table;
}

const tbgen::Table* fromStore(const std::string& name) { return tbtest::store().get(name, nullptr); }

// Every position's code is the best that its moves reach; with mates scored as such, that makes
// each distance exact. kpkp brings its en passant positions, promotions to every piece, and the
// pawn-against-piece tables that the promotions lead to.
TEST(FourMen, EveryCodeIsTheBestOfItsMoves) {
  for (const char* name : {"kpkp", "kqkp", "krkp", "knkp", "kqkr"}) {
    const tbgen::Table& t = tbtest::solved(name);
    auto report = [&](const int* sq, int side, int file, tbgen::Code stored, tbgen::Code best) {
      ADD_FAILURE() << name << ": " << tbtest::describe(t.material, sq, side) << " en passant file " << file
                    << ": code " << int(stored) << ", its moves give " << int(best);
    };
    const uint64_t wrong = tbgen::checkTable(t, fromStore, tbtest::store().options().threads, report);
    EXPECT_EQ(wrong, 0u) << name;
  }
}

// The en passant positions are real ones: in some the capture changes the result.
TEST(FourMen, EnPassantChangesSomeKpkpResults) {
  const tbgen::Table& t = tbtest::solved("kpkp");
  ASSERT_FALSE(t.epNodes.empty());
  uint64_t changed = 0;
  for (size_t e = 0; e < t.epNodes.size(); ++e)
    if (t.epCodes[e] != t.codes[t.epNodes[e].side][t.epNodes[e].index]) ++changed;
  EXPECT_GT(changed, 0u);
  EXPECT_LT(changed, t.epNodes.size());
}

// The tables that promotions lead to kept in slices: both sides promote in kpkp, with en passant;
// in knkp only the second side does, into tables whose colours are its own swapped.
TEST(FourMen, TablesSolvedFromSlicesAreTheSame) {
  tbtest::expectCutSlicesSolveTheSame({"kpkp", "knkp"});
  tbtest::expectFileSlicesSolveTheSame({"kpkp", "knkp"},
                                       {"kqkp", "krkp", "kbkp", "knkp", "kqkn", "krkn", "kbkn", "knkn"});
  tbtest::expectWrittenSlicesSolveTheSame({"knkp"});
}

// Written through the index functions and read back as the probe reads them: kpkp is always
// probed with its colours swapped and has an en passant region on both sides.
TEST(FourMen, FilesHoldTheSolversValues) {
  tbtest::ScratchDir dir;
  tbtest::FileReader reader(dir.path());
  for (const char* name : {"kpkp", "kqkr", "kbnk", "knkn"}) {
    std::string error;
    const int threads = tbtest::store().options().threads;
    ASSERT_TRUE(tbgen::writeTable(tbtest::solved(name), dir.path(), false, threads, nullptr, &error)) << error;
    tbtest::expectFilesHoldTable(tbtest::solved(name), reader);
  }
}

}  // namespace
