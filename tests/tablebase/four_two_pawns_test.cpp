// Index functions of the six-man tables with pawns, four against two: worked positions with the last
// entry of kpppkp and the first index past it, the other pawns of a three-pawn capture, capture code -1
// of a lone a-file pawn given a square no capture reaches, a member for every side, and every side on
// random positions.
#include <gtest/gtest.h>

#include <random>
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

constexpr int FirstId = 346, LastId = 440;

class FourTwoPawns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tbInitIndexTables(); }
};

using tbtest::Example;

TEST_F(FourTwoPawns, WorkedPositions) {
  const Example examples[] = {
      {"pawn triple against a pawn", tbIndex_kpppkp_wtm, "Kb1 Pa2 Pb2 Pc2 / Ke8 Pe7", "", 76'899'911},
      {"two other pawns below the capturer", tbIndex_kpppkp_wtm, "Kb1 Pa2 Pc2 Pe5 / Kh8 Pd5", "d6", 1'174'326'245},
      {"knight numbered in the region, one other pawn", tbIndex_knppkp_wtm, "Ka1 Nh1 Pc2 Pe5 / Kh8 Pd5", "d6",
       4'735'397'881},
      {"three distinct men to move, the lowest kind the lowest digit", tbIndex_kqrpkn_wtm,
       "Ka1 Qh1 Rg1 Pc2 / Kh8 Nf8", "", 516'723'591},
      {"black pawn to move on turned squares", tbIndex_kpppkp_btm, "Kg1 Pa2 Pb2 Pc2 / Kd8 Pd7", "", 172'284'375},
      {"the highest white pawn is the captured one", tbIndex_kpppkp_btm, "Kg1 Pa2 Pc2 Pe4 / Kd8 Pd4", "e3",
       1'347'411'760},
      {"white pieces placed from the highest kind, pawns last", tbIndex_kqrpkn_btm, "Kh1 Qa1 Rb1 Pc2 / Kd8 Nf8", "",
       16'978'576'322},
      {"black region with two placed pieces", tbIndex_kbnpkp_btm, "Kh1 Bf1 Nb1 Pe4 / Ka8 Pd4", "e3", 13'660'342'770},
      {"white pawns on both sides of the captured: the lower captures", tbIndex_kpppkp_wtm,
       "Kb1 Pa2 Pd5 Pf5 / Kh8 Pe5", "e6", 1'174'331'152},
      {"last entry of kpppkp", tbIndex_kpppkp_wtm, "Kd8 Pf5 Pf7 Ph7 / Kh8 Pg5", "g6", 1'196'695'342},
      {"first index past kpppkp's length: the g7 pawn gives check", tbIndex_kpppkp_wtm, "Kd8 Pg5 Pf7 Pg7 / Kh8 Ph5",
       "h6", 1'196'695'343},
      // Squares no capture reaches: the rules still give an index.
      {"three pawns to move: the black pawn's square is not read", tbIndex_kpppkp_wtm, "Kb1 Pa2 Pd5 Pf5 / Kh8 Ph7",
       "e6", 1'174'331'152},
      {"no pawn fits: the highest captures towards the h-file; those below it count nothing", tbIndex_kpppkp_wtm,
       "Kb1 Pc2 Pd3 Pe5 / Kh8 Ph7", "b2", 1'174'327'037},
      {"two pawns to move: the black pawn is counted where it is listed", tbIndex_knppkp_wtm,
       "Ka1 Nh1 Pc2 Pe5 / Kh8 Pa2", "d6", 4'735'397'867},
  };
  tbtest::expectExamples(examples);
}

// A capture by the one white pawn from the a-file towards the a-file does not exist; the square it
// would have gives the code -1, one index below the entry of code 0 of the same men: the entry with
// the capture towards the h-file (code 7), less 8. Nothing is read outside a table on the way (the
// address sanitizer build shows it); the reference numbering gives the same index.
TEST_F(FourTwoPawns, LoneAFilePawnTowardsTheAFile) {
  int tables = 0;
  for (int id = FirstId; id <= LastId; ++id) {
    if (!tbtest::pawnEachSide(id)) continue;
    int whitePawns = 0, slot = 0;
    for (const tbtest::Man& m : tbtest::menOf(id))
      if (m.type == 1 && m.list == 0) ++whitePawns, slot = m.slot;
    if (whitePawns != 1) continue;
    ++tables;
    const IndexFunction member = tbIndexFunction(id, 0);
    const std::uint64_t base = reference::regularSize(id, 0);
    std::mt19937_64 rng(id);
    for (int i = 0; i < 200; ++i) {
      // The capture towards the h-file from a5, then the same men with the square left of it.
      tbtest::Position p = tbtest::randomPosition(id, 0, true, rng);
      const int mask = (p.white[TbKingSlot] & 7) >= 4 ? 7 : 0;
      p.white[slot] = square("a5") ^ mask;
      p.ep = square("b6") ^ mask;
      const std::uint64_t h = member(p.white, p.black, p.ep, 0);
      p.ep = square("h5") ^ mask;  // a5 + 7
      const std::uint64_t a = member(p.white, p.black, p.ep, 0);
      ASSERT_EQ(a + 8, h) << tbDescriptors[id].name << ", sample " << i;
      ASSERT_GE(a + 1, base);
      ASSERT_EQ(a, reference::index(id, 0, p.white, p.black, p.ep, 0));
    }
  }
  EXPECT_EQ(tables, 10);  // knnpkp, kbnpkp, kbbpkp, krnpkp, krbpkp, krrpkp, kqnpkp, kqbpkp, kqrpkp, kqqpkp
}

TEST_F(FourTwoPawns, EverySideHasItsMember) {
  tbtest::expectEverySideHasItsMember(FirstId, LastId);
  EXPECT_EQ(tbIndexFunction(346, 0), tbIndex_kpppkp_wtm);
  EXPECT_EQ(tbIndexFunction(440, 1), tbIndex_kqqpkq_btm);
}

// Parameter 2 x id + side.
INSTANTIATE_TEST_SUITE_P(FourAgainstTwoPawns, SampledSides, ::testing::Range(2 * FirstId, 2 * LastId + 2),
                         tbtest::sideName);

}  // namespace
