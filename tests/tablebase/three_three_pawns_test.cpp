// Index functions of the six-man tables with pawns, three against three: worked positions, capture
// codes at the board's edges, a member for every side, and every side on random positions.
#include <gtest/gtest.h>

#include <string>

#include "positions.h"
#include "reference.h"
#include "sampled.h"
#include "tablebase/index/index.h"
#include "tablebase/indextables.h"
#include "worked.h"

namespace {

using tbtest::SampledSides;
using tbtest::parse;
using tbtest::square;

constexpr int FirstId = 201, LastId = 265;

class ThreeThreePawns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tbInitIndexTables(); }
};

using tbtest::Example;

TEST_F(ThreeThreePawns, WorkedPositions) {
  const Example examples[] = {
      {"pawn pairs on both sides", tbIndex_kppkpp_wtm, "Kd1 Pe2 Pf3 / Kg8 Pa7 Pc6", "", 246'375'240},
      {"symmetric table: black to move reads the colour-swapped entry", tbIndex_kppkpp_btm,
       "Kg1 Pa2 Pc3 / Kd8 Pe7 Pf6", "", 246'375'240},
      {"region with pawns on both sides: the lower pawn captures towards the h-file", tbIndex_kppkpp_wtm,
       "Kc1 Pd5 Pf2 / Kh8 Pe5 Pa6", "e6", 1'874'557'829},
      {"both white pawns beside the captured one: the lower captures, code 10", tbIndex_kppkpp_wtm,
       "Kc1 Pd5 Pf5 / Kh8 Pe5 Pa6", "e6", 1'874'558'137},
      {"black pawn pair on turned squares, pawn then knight placed", tbIndex_knpkpp_btm, "Kc1 Nd4 Ph2 / Ke8 Pb7 Pg6",
       "", 643'131'178},
      {"black region: king pair on plain squares, knight placed over e and origin", tbIndex_knpkpp_btm,
       "Kb1 Nh3 Pe4 / Kf8 Pd4 Pa6", "e3", 4'962'864'163},
      {"black pieces to move: nothing turned", tbIndex_kbpknn_btm, "Kc1 Bd4 Ph2 / Ke8 Nb7 Ng6", "", 7'908'277'898},
      {"piece and pawn against piece and pawn, white", tbIndex_kbpknp_wtm, "Kb1 Bc4 Pe5 / Kg7 Na5 Pd5", "d6",
       13'362'982'021},
      {"piece and pawn against piece and pawn, black: the region is not turned", tbIndex_kbpknp_btm,
       "Kb1 Bc4 Pe4 / Kg7 Na5 Pd4", "e3", 12'954'742'482},
  };
  tbtest::expectExamples(examples);
}

TEST_F(ThreeThreePawns, CaptureCodesAtTheEdges) {
  struct Code {
    const char* shows;
    int id, side;
    const char* position;
    const char* ep;
    int code;
  };
  const Code codes[] = {
      {"b-file pawn towards the a-file", 207, 0, "Kb1 Bc4 Pb5 / Kg7 Nh5 Pa5", "a6", 0},
      {"g-file pawn towards the h-file", 207, 0, "Kb1 Bc4 Pg5 / Kd7 Na5 Ph5", "h6", 13},
      {"black b-file pawn towards the a-file", 207, 1, "Kh1 Bf1 Pa4 / Kd8 Ne8 Pb4", "a3", 0},
      {"black g-file pawn towards the h-file", 207, 1, "Kh1 Bf1 Ph4 / Kd8 Ne8 Pg4", "h3", 13},
  };
  for (const Code& c : codes) {
    const tbtest::Position p = parse(c.position, square(c.ep));
    ASSERT_TRUE(tbtest::legal(c.id, c.side, p)) << c.shows;
    const std::uint64_t index = tbIndexFunction(c.id, c.side)(p.white, p.black, p.ep, 0);
    const std::uint64_t base = reference::regularSize(c.id, c.side);
    ASSERT_GE(index, base) << c.shows;
    EXPECT_EQ(int((index - base) % 14), c.code) << c.shows;
  }
}

TEST_F(ThreeThreePawns, EverySideHasItsMember) {
  tbtest::expectEverySideHasItsMember(FirstId, LastId);
  EXPECT_EQ(tbIndexFunction(201, 1), tbIndex_kppkpp_btm);
  EXPECT_EQ(tbIndexFunction(265, 0), tbIndex_kqqkqp_wtm);
}

// Parameter 2 x id + side.
INSTANTIATE_TEST_SUITE_P(ThreeAgainstThreePawns, SampledSides, ::testing::Range(2 * FirstId, 2 * LastId + 2),
                         tbtest::sideName);

}  // namespace
