// Index functions of the six-man tables without pawns (three men against three, four against two):
// worked positions with the last entries of the largest spaces (their indexes pass 2^32), a member for
// every side, and every side on random positions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sampled.h"
#include "tablebase/indextables.h"
#include "worked.h"

namespace {

using tbtest::SampledSides;
using tbtest::Worked;

class SixMenPawnless : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tbInitIndexTables(); }
};

TEST_F(SixMenPawnless, EverySideHasItsMember) {
  int tables = 0;
  for (int id = 146; id <= TbTableCount; ++id) {
    if (std::strchr(tbDescriptors[id].name, 'p')) continue;
    ++tables;
    for (int side = 0; side < 2; ++side) EXPECT_NE(tbIndexFunction(id, side), nullptr) << tbDescriptors[id].name;
  }
  EXPECT_EQ(tables, 55 + 80);
  EXPECT_EQ(tbIndexFunction(182, 1), tbIndex_krbkrb_btm);
}

TEST_F(SixMenPawnless, ThreeAgainstThreeWorkedPositions) {
  const Worked examples[] = {
      {"like pairs on both sides", TB_SIDE(146, knnknn, wtm), "Ka1 Nc2 Ne3 / Kh8 Na6 Nb5", "", 0, 89'029'926},
      {"unlike pair to move", TB_SIDE(147, kbnknn, wtm), "Ka1 Bc2 Ne3 / Kh8 Na6 Nb5", "", 0, 188'981'826},
      {"unlike pair placed", TB_SIDE(147, kbnknn, btm), "Kc3 Bd8 Nf5 / Ka1 Nh1 Ng2", "", 0, 69'787'298},
      {"past 2^31 after mirror and transposition", TB_SIDE(200, kqrkqb, btm), "Kb1 Qd5 Rf7 / Kg6 Qa8 Bh2", "", 0,
       3'276'572'862},
      // Kings on the last pair (d4, h8), every digit at its top: rook f8, bishop g8, then e8 and d8.
      {"last entry of krbkrb, past 2^32", TB_SIDE(182, krbkrb, wtm), "Kd4 Rf8 Bg8 / Kh8 Re8 Bd8", "", 0,
       5'644'742'399},
      {"symmetric table: the same entry with Black to move", TB_SIDE(182, krbkrb, btm), "Kh8 Re8 Bd8 / Kd4 Rf8 Bg8",
       "", 0, 5'644'742'399},
  };
  tbtest::expectWorked(examples);
}

TEST_F(SixMenPawnless, FourAgainstTwoWorkedPositions) {
  const Worked examples[] = {
      {"knight triple", TB_SIDE(266, knnnkn, wtm), "Ka1 Nc2 Ne3 Ng4 / Kh8 Na6", "", 0, 54'013'415},
      {"knight pair above the bishop", TB_SIDE(267, kbnnkn, wtm), "Ka1 Bc2 Ne3 Ng4 / Kh8 Na6", "", 0, 175'516'776},
      {"three distinct pieces placed", TB_SIDE(330, krbnkn, btm), "Kc3 Rd8 Bf5 Ng2 / Ka1 Nh1", "", 0, 150'710'438},
      {"pair named first, single placed first", TB_SIDE(268, kbbnkn, btm), "Kc3 Bd8 Bf5 Ng2 / Ka1 Nh1", "", 0,
       75'347'700},
      {"single named first and placed first", TB_SIDE(267, kbnnkn, btm), "Kc3 Bg2 Nf5 Nd8 / Ka1 Nh1", "", 0,
       75'277'848},
      // The bishop on its highest square against h8 (g8), the White pieces on f8, e8, d8.
      {"last entry of three distinct pieces against a bishop, past 2^32", TB_SIDE(334, krbnkb, btm),
       "Kh8 Rf8 Be8 Nd8 / Kd4 Bg8", "", 0, 5'882'853'419},
  };
  tbtest::expectWorked(examples);
}

// Parameter 2 x id + side.
INSTANTIATE_TEST_SUITE_P(ThreeAgainstThree, SampledSides, ::testing::Range(2 * 146, 2 * 201), tbtest::sideName);
INSTANTIATE_TEST_SUITE_P(FourAgainstTwo, SampledSides, ::testing::Range(2 * 266, 2 * 346), tbtest::sideName);

}  // namespace
