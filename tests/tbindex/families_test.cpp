// The scheme ahead of the six-man families with pawns: instances made here in the test, outside the
// descriptor table (whose members of those families stay null), give the worked indexes of those
// families and agree with the reference numbering.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string_view>

#include "positions.h"
#include "reference.h"
#include "tablebase/index/scheme.h"

namespace {

using tbtest::parse;
using tbtest::square;

constexpr int idOf(std::string_view name) {
  for (int id = 1; id <= TbTableCount; ++id)
    if (name == tbscheme::tableNames[id]) return id;
  return 0;
}

struct Example {
  const char* shows;
  int id, side;
  IndexFunction member;
  const char* position;
  const char* ep;
  int invert;
  std::uint64_t index;
};

#define TB_MEMBER(name, side) idOf(name), side, &tbscheme::Member<idOf(name), side>::index

TEST(SchemeFamilies, WorkedPositions) {
  tbInitIndexTables();
  const Example examples[] = {
      // Six men, three against three with pawns.
      {"pawn pairs on both sides", TB_MEMBER("kppkpp", 0), "Kd1 Pe2 Pf3 / Kg8 Pa7 Pc6", "", 0, 246'375'240},
      {"symmetric table: black to move delegates", TB_MEMBER("kppkpp", 1), "Kg1 Pa2 Pc3 / Kd8 Pe7 Pf6", "", 0,
       246'375'240},
      {"region with pawns on both sides", TB_MEMBER("kppkpp", 0), "Kc1 Pd5 Pf2 / Kh8 Pe5 Pa6", "e6", 0,
       1'874'557'829},
      {"placed pawn first, then the knight", TB_MEMBER("knpkpp", 1), "Kc1 Nd4 Ph2 / Ke8 Pb7 Pg6", "", 0, 643'131'178},
      {"black region with a placed knight", TB_MEMBER("knpkpp", 1), "Kb1 Nh3 Pe4 / Kf8 Pd4 Pa6", "e3", 0,
       4'962'864'163},
      {"black pieces to move: nothing turned", TB_MEMBER("kbpknn", 1), "Kc1 Bd4 Ph2 / Ke8 Nb7 Ng6", "", 0,
       7'908'277'898},
      {"piece and pawn against piece and pawn, white", TB_MEMBER("kbpknp", 0), "Kb1 Bc4 Pe5 / Kg7 Na5 Pd5", "d6", 0,
       13'362'982'021},
      {"piece and pawn against piece and pawn, black", TB_MEMBER("kbpknp", 1), "Kb1 Bc4 Pe4 / Kg7 Na5 Pd4", "e3", 0,
       12'954'742'482},
      // Six men, four against two with pawns.
      {"pawn triple against a pawn", TB_MEMBER("kpppkp", 0), "Kb1 Pa2 Pb2 Pc2 / Ke8 Pe7", "", 0, 76'899'911},
      {"two other pawns in the region", TB_MEMBER("kpppkp", 0), "Kb1 Pa2 Pc2 Pe5 / Kh8 Pd5", "d6", 0,
       1'174'326'245},
      {"knight numbered in the region", TB_MEMBER("knppkp", 0), "Ka1 Nh1 Pc2 Pe5 / Kh8 Pd5", "d6", 0, 4'735'397'881},
      {"three distinct men to move", TB_MEMBER("kqrpkn", 0), "Ka1 Qh1 Rg1 Pc2 / Kh8 Nf8", "", 0, 516'723'591},
      {"black pawn to move against a pawn triple", TB_MEMBER("kpppkp", 1), "Kg1 Pa2 Pb2 Pc2 / Kd8 Pd7", "", 0,
       172'284'375},
      {"the highest white pawn is captured", TB_MEMBER("kpppkp", 1), "Kg1 Pa2 Pc2 Pe4 / Kd8 Pd4", "e3", 0,
       1'347'411'760},
      {"pieces placed from the highest type", TB_MEMBER("kqrpkn", 1), "Kh1 Qa1 Rb1 Pc2 / Kd8 Nf8", "", 0,
       16'978'576'322},
      {"black region with two placed pieces", TB_MEMBER("kbnpkp", 1), "Kh1 Bf1 Nb1 Pe4 / Ka8 Pd4", "e3", 0,
       13'660'342'770},
      {"pawns on both sides of the captured: the lower", TB_MEMBER("kpppkp", 0), "Kb1 Pa2 Pd5 Pf5 / Kh8 Pe5", "e6", 0,
       1'174'331'152},
      {"last entry of kpppkp", TB_MEMBER("kpppkp", 0), "Kd8 Pf5 Pf7 Ph7 / Kh8 Pg5", "g6", 0, 1'196'695'342},
      {"first index past kpppkp's length: a check", TB_MEMBER("kpppkp", 0), "Kd8 Pg5 Pf7 Pg7 / Kh8 Ph5", "h6", 0,
       1'196'695'343},
  };
  std::set<std::pair<int, int>> sampled;
  for (const Example& e : examples) {
    tbtest::Position p = parse(e.position, *e.ep ? square(e.ep) : TbNoSquare);
    EXPECT_EQ(e.member(p.white, p.black, p.ep, e.invert), e.index) << e.shows;
    EXPECT_EQ(reference::index(e.id, e.side, p.white, p.black, p.ep, e.invert), e.index) << e.shows << " (reference)";
    // The same instance on random legal positions, with and without en passant, both invert values.
    if (!sampled.insert({e.id, e.side}).second) continue;
    std::mt19937_64 rng(e.id * 2 + e.side);
    const bool ep = tbtest::pawnEachSide(e.id);
    for (int i = 0; i < 4000; ++i) {
      tbtest::Position q = tbtest::randomPosition(e.id, e.side, ep && i % 3 == 0, rng);
      const int invert = i % 2;
      if (invert) {  // the same position, every square turned
        for (int s = 0; s < 16; ++s) q.white[s] ^= 56, q.black[s] ^= 56;
        if (q.ep != TbNoSquare) q.ep ^= 56;
      }
      const std::uint64_t index = e.member(q.white, q.black, q.ep, invert);
      ASSERT_EQ(index, reference::index(e.id, e.side, q.white, q.black, q.ep, invert)) << e.shows << ", sample " << i;
      ASSERT_LT(index, tbDescriptors[e.id].length[e.side]) << e.shows << ", sample " << i;
    }
  }
}

}  // namespace
