// The scheme ahead of the families not built yet: instances made here in the test, outside the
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

// Finds a table's id by scanning the names from 1 up. It is constexpr so that TB_MEMBER can use
// the result as a template argument; a name that is not in the list gives 0, which is no table's
// id.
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
  // 1 when the row's squares are written turned top to bottom, so that the member has to turn them
  // back.
  int invert;
  // Needs more than a signed 32-bit integer: the kqrkqb row expects 3'276'572'862.
  std::uint64_t index;
};

// Fills the id, side and member fields of an Example in that order. Both uses of the name and side
// come from the same arguments, so a row cannot pair one table's id with another's function.
// Taking the address is what instantiates the member, without the descriptor table.
#define TB_MEMBER(name, side) idOf(name), side, &tbscheme::Member<idOf(name), side>::index

TEST(SchemeFamilies, WorkedPositions) {
  tbInitIndexTables();
  // En passant indexes of kppkp with White to move start at 46 x 1'806'671 = 83'106'866. The row
  // for 83'214'669 lies 107'803 = 14 x 7'700 + 3 above that, and the remainder 3 is the capture
  // code of an e-pawn taking towards the a-file.
  const Example examples[] = {
      // Five men, three against two.
      {"pawn pair to move, pawn placed over both", TB_MEMBER("kppkp", 0), "Ke1 Pa2 Pb2 / Ke8 Ph7", "", 0, 10'804'656},
      {"placed knight over kings and pawns", TB_MEMBER("kppkn", 0), "Ke1 Pa2 Pb2 / Ke8 Ng8", "", 0, 14'093'034},
      {"the same, colours swapped and inverted", TB_MEMBER("kppkn", 0), "Ke8 Pa7 Pb7 / Ke1 Ng1", "", 1, 14'093'034},
      {"higher pawn captures towards the a-file", TB_MEMBER("kppkp", 0), "Kc1 Pa2 Pe5 / Kh8 Pd5", "d6", 0, 83'214'669},
      {"both pawns beside: the lower captures", TB_MEMBER("kppkp", 0), "Ka1 Pc5 Pe5 / Kh8 Pd5", "d6", 0, 83'143'583},
      {"piece numbered as compressed in the region", TB_MEMBER("knpkp", 0), "Kc1 Nc3 Pe5 / Kh8 Pd5", "d6", 0,
       218'622'344},
      {"black captures, lower white pawn not taken", TB_MEMBER("kppkp", 1), "Kc1 Pa2 Pe4 / Kh8 Pd4", "e3", 0,
       89'250'303},
      {"black captures, knight placed in the region", TB_MEMBER("knpkp", 1), "Kc1 Nc3 Pe4 / Kh8 Pd4", "e3", 0,
       231'573'259},
      {"black pawn to move on turned squares", TB_MEMBER("kbnkp", 1), "Ke1 Nb1 Bc1 / Ke8 Ph7", "", 0, 38'371'684},
      {"knight pair with the own-king correction", TB_MEMBER("knnkn", 0), "Ke1 Nb1 Ng1 / Ke8 Nb8", "", 0, 19'128'058},
      {"diagonal king, other king below: kept", TB_MEMBER("kbnkn", 0), "Kb2 Bc3 Ne5 / Kh6 Na8", "", 0, 46'722'652},
      {"diagonal king, other king above: transposed", TB_MEMBER("kbnkn", 0), "Kb2 Bc3 Ne5 / Kc7 Na8", "", 0,
       44'180'167},
      {"king outside the triangle: transposed", TB_MEMBER("kbnkn", 0), "Ka2 Bc3 Ne5 / Kh7 Na8", "", 0, 17'833'686},
      {"last entry of kppkp", TB_MEMBER("kppkp", 0), "Kd8 Pf5 Ph7 / Kh8 Pg5", "g6", 0, 84'219'360},
      {"first index past kppkp's length: a check", TB_MEMBER("kppkp", 0), "Kd8 Pg5 Pg7 / Kh8 Ph5", "h6", 0,
       84'219'361},
      // Five men, four against one.
      {"pawn pair above the knight's digit", TB_MEMBER("knppk", 0), "Ke1 Nb1 Pc2 Pg2 / Ke8", "", 0, 13'321'973},
      {"lone king to move: pawns of kind 0", TB_MEMBER("knppk", 1), "Ke1 Nb1 Pc2 Pg2 / Ke8", "", 0, 15'050'165},
      {"pawn triple", TB_MEMBER("kpppk", 0), "Ke1 Pa2 Pb2 Pc2 / Ke8", "", 0, 3'430'891},
      {"single placed before the pair", TB_MEMBER("kbbnk", 1), "Kc3 Bc1 Bf1 Ng1 / Ke6", "", 0, 46'964'931},
      {"three pieces to move", TB_MEMBER("krbnk", 0), "Kc3 Ra1 Bf1 Ng1 / Ke6", "", 0, 72'138'100},
      {"three pieces placed", TB_MEMBER("krbnk", 1), "Kc3 Ra1 Bf1 Ng1 / Ke6", "", 0, 93'944'635},
      // Six men, three against three without pawns.
      {"like pairs on both sides", TB_MEMBER("knnknn", 0), "Ka1 Nc2 Ne3 / Kh8 Na6 Nb5", "", 0, 89'029'926},
      {"unlike pair to move", TB_MEMBER("kbnknn", 0), "Ka1 Bc2 Ne3 / Kh8 Na6 Nb5", "", 0, 188'981'826},
      {"unlike pair placed", TB_MEMBER("kbnknn", 1), "Kc3 Bd8 Nf5 / Ka1 Nh1 Ng2", "", 0, 69'787'298},
      {"past 2^31 after mirror and transposition", TB_MEMBER("kqrkqb", 1), "Kb1 Qd5 Rf7 / Kg6 Qa8 Bh2", "", 0,
       3'276'572'862},
      // Six men, four against two without pawns.
      {"knight triple", TB_MEMBER("knnnkn", 0), "Ka1 Nc2 Ne3 Ng4 / Kh8 Na6", "", 0, 54'013'415},
      {"knight pair above the bishop", TB_MEMBER("kbnnkn", 0), "Ka1 Bc2 Ne3 Ng4 / Kh8 Na6", "", 0, 175'516'776},
      {"three distinct pieces placed", TB_MEMBER("krbnkn", 1), "Kc3 Rd8 Bf5 Ng2 / Ka1 Nh1", "", 0, 150'710'438},
      {"pair named first, single placed first", TB_MEMBER("kbbnkn", 1), "Kc3 Bd8 Bf5 Ng2 / Ka1 Nh1", "", 0,
       75'347'700},
      {"single named first and placed first", TB_MEMBER("kbnnkn", 1), "Kc3 Bg2 Nf5 Nd8 / Ka1 Nh1", "", 0, 75'277'848},
  };
  // Table sides already sampled. Several rows can share one, as five do for kppkp with White to
  // move; each row's own position is still checked, but the random run happens once.
  std::set<std::pair<int, int>> sampled;
  for (const Example& e : examples) {
    tbtest::Position p = parse(e.position, *e.ep ? square(e.ep) : TbNoSquare);
    EXPECT_EQ(e.member(p.white, p.black, p.ep, e.invert), e.index) << e.shows;
    EXPECT_EQ(reference::index(e.id, e.side, p.white, p.black, p.ep, e.invert), e.index) << e.shows << " (reference)";
    // The same instance on random legal positions, with and without en passant, both invert values.
    if (!sampled.insert({e.id, e.side}).second) continue;
    // The seed depends on the table side alone, so a reported sample number leads to the same
    // position again even if rows are added or reordered.
    std::mt19937_64 rng(e.id * 2 + e.side);
    const bool ep = tbtest::pawnEachSide(e.id);
    for (int i = 0; i < 4000; ++i) {
      // En passant is asked for on every third sample and invert alternates, so any six samples in
      // a row cover all combinations of the two.
      tbtest::Position q = tbtest::randomPosition(e.id, e.side, ep && i % 3 == 0, rng);
      const int invert = i % 2;
      if (invert) {  // the same position, every square turned
        for (int s = 0; s < 16; ++s) q.white[s] ^= 56, q.black[s] ^= 56;
        // The no-square mark must stay as it is: turned, it would no longer compare equal to
        // TbNoSquare.
        if (q.ep != TbNoSquare) q.ep ^= 56;
      }
      const std::uint64_t index = e.member(q.white, q.black, q.ep, invert);
      ASSERT_EQ(index, reference::index(e.id, e.side, q.white, q.black, q.ep, invert)) << e.shows << ", sample " << i;
      // The bound holds for legal positions only, so it is not applied to the worked rows: in the
      // one for 84'219'361, the pawn on g7 checks the king on h8 with White to move, and its index
      // is one past the last entry.
      ASSERT_LT(index, tbDescriptors[e.id].length[e.side]) << e.shows << ", sample " << i;
    }
  }
}

}  // namespace
