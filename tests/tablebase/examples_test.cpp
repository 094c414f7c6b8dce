// Index functions of the three- and four-man tables on worked positions (each row names what it shows),
// and a member for every side of every table.
#include <gtest/gtest.h>

#include <string>

#include "tablebase/indextables.h"
#include "tablebase/index/index.h"
#include "worked.h"

namespace {

using tbtest::parse;
using tbtest::square;

class IndexExamples : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tbInitIndexTables(); }
};

using tbtest::Example;

TEST_F(IndexExamples, WorkedPositions) {
  const Example examples[] = {
      {"pawn numbered against the other king after the file mirror", tbIndex_kpk_wtm, "Ke1 Pe2 / Ke8", "", 10487},
      {"black to move turns the ranks for a lone king", tbIndex_kpk_btm, "Ke1 Pe2 / Ke8", "", 10854},
      {"reference king on the diagonal, other king above it: transposed", tbIndex_krk_wtm, "Kc3 Rh1 / Ka8", "", 20764},
      {"both kings on the long diagonal: not transposed; like pair placed", tbIndex_knnk_btm, "Kd4 Nb1 Ng1 / Kh8", "",
       45318},
      {"en passant towards the a-file side", tbIndex_kpkp_wtm, "Kb1 Pe5 / Kg8 Pd5", "d6", 3839835},
      {"en passant towards the h-file side", tbIndex_kpkp_wtm, "Kb1 Pe5 / Kg8 Pf5", "f6", 3839843},
      {"black captures en passant; region pair on plain squares", tbIndex_kpkp_btm, "Kb1 Pe4 / Kg8 Pd4", "e3", 3861143},
      {"first king pair, lowest pawn square", tbIndex_kpk_wtm, "Ka1 Pa2 / Kc1", "", 0},
      {"highest index of kqk: the queen checks from f8", tbIndex_kqk_wtm, "Kd4 Qf8 / Kh8", "", 25634},
      {"kqk: the queen on a8 starts the six checking indexes", tbIndex_kqk_wtm, "Kd4 Qa8 / Kh8", "", 25629},
  };
  tbtest::expectExamples(examples);
}

TEST_F(IndexExamples, EveryTableSideHasItsMember) {
  tbtest::expectEverySideHasItsMember(1, TbTableCount);
  EXPECT_EQ(tbIndexFunction(0, 0), nullptr);
  EXPECT_EQ(tbIndexFunction(441, 0), nullptr);
  EXPECT_EQ(tbIndexFunction(1, 2), nullptr);
  EXPECT_EQ(tbIndex_kqqk_btm, tbDescriptors[35].indexFunction[1]);
}

}  // namespace
