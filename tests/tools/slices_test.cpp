// Promotion tables kept in slices, on king and pawn against king: its promotions lead to the
// other three-man tables, cut from them or read from their files. The four-man tables, with
// promotions on both sides and en passant, are checked the same way among the slow tests.
#include <gtest/gtest.h>

#include "tests/tools/slicecheck.h"

namespace {

TEST(Slices, TablesSolvedFromCutSlicesAreTheSame) { tbtest::expectCutSlicesSolveTheSame({"kpk"}); }

TEST(Slices, SlicesReadFromFilesAreTheSolvedOnes) {
  tbtest::expectFileSlicesSolveTheSame({"kpk"}, {"kqk", "krk", "kbk", "knk"});
}

TEST(Slices, AStoreThatWritesItsTablesReadsTheirSlicesBack) { tbtest::expectWrittenSlicesSolveTheSame({"kpk"}); }

}  // namespace
