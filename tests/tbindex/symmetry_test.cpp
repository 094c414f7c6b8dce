// Index functions on random legal positions, against the symmetries their numbering folds: the mirror
// between the d- and e-files in tables with pawns (the en passant square mirrored too), the eight board
// symmetries in pawnless tables (only the four that keep a long diagonal when both kings stand on one),
// like men in either order, Black to move of a symmetric table as White to move with the lists
// exchanged; and every index below the length, en passant ones in the region after the regular space.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "positions.h"
#include "reference.h"
#include "tablebase/indextables.h"

namespace {

using tbtest::Position;

constexpr int Samples = 20000;

int flipFiles(int s) { return s ^ 7; }
int flipRanks(int s) { return s ^ 56; }
int transpose(int s) { return (s & 7) * 8 + (s >> 3); }
int image(int g, int s) {
  if (g & 1) s = flipFiles(s);
  if (g & 2) s = flipRanks(s);
  return g & 4 ? transpose(s) : s;
}

bool onOneLongDiagonal(int a, int b) {
  return ((a & 7) == (a >> 3) && (b & 7) == (b >> 3)) || ((a & 7) + (a >> 3) == 7 && (b & 7) + (b >> 3) == 7);
}

Position imageOf(int g, const Position& p, const std::vector<tbtest::Man>& men) {
  Position q = p;
  q.white[TbKingSlot] = image(g, p.white[TbKingSlot]);
  q.black[TbKingSlot] = image(g, p.black[TbKingSlot]);
  for (const tbtest::Man& m : men)
    (m.list ? q.black : q.white)[m.slot] = image(g, (m.list ? p.black : p.white)[m.slot]);
  if (p.ep != TbNoSquare) q.ep = image(g, p.ep);
  return q;
}

class SymmetricImages : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { tbInitIndexTables(); }
  int id() const { return GetParam() / 2; }
  int side() const { return GetParam() % 2; }
};

TEST_P(SymmetricImages, ShareTheirIndex) {
  const IndexFunction member = tbIndexFunction(id(), side());
  ASSERT_NE(member, nullptr);
  const std::vector<tbtest::Man> men = tbtest::menOf(id());
  const bool pawns = tbtest::hasPawns(id()), ep = tbtest::pawnEachSide(id());
  const bool symmetric = tbDescriptors[id()].flags & TbSymmetric;
  const std::uint64_t length = tbDescriptors[id()].length[side()];
  const std::uint64_t base = ep ? reference::regularSize(id(), side()) : length;
  std::mt19937_64 rng(GetParam() + 3000);
  for (int i = 0; i < Samples; ++i) {
    const Position p = tbtest::randomPosition(id(), side(), ep && i % 3 == 0, rng);
    const std::uint64_t index = member(p.white, p.black, p.ep, 0);
    ASSERT_LT(index, length) << "sample " << i;
    if (p.ep == TbNoSquare) {
      ASSERT_LT(index, base) << "sample " << i;
    } else {
      ASSERT_GE(index, base) << "sample " << i;
    }

    // Pawns: the file mirror; pawnless: all eight, or the four that keep the kings' long diagonal.
    const int images = pawns ? 2 : onOneLongDiagonal(p.white[TbKingSlot], p.black[TbKingSlot]) ? 4 : 8;
    for (int g = 1; g < images; ++g) {
      const Position q = imageOf(g, p, men);
      ASSERT_EQ(member(q.white, q.black, q.ep, 0), index) << "sample " << i << ", image " << g;
    }

    // Like men exchanged: the first and last slot of each type with more than one man.
    for (const tbtest::Man& m : men) {
      const tbtest::Man* last = &m;
      for (const tbtest::Man& n : men)
        if (n.list == m.list && n.type == m.type && n.slot > last->slot) last = &n;
      if (last == &m || m.slot != tbFirstSlot(m.type)) continue;
      Position q = p;
      SquareList& l = m.list ? q.black : q.white;
      std::swap(l[m.slot], l[last->slot]);
      ASSERT_EQ(member(q.white, q.black, q.ep, 0), index) << "sample " << i << ", like men swapped";
    }

    // A symmetric table's Black to move is read from its White-to-move entries.
    if (symmetric) {
      ASSERT_EQ(tbIndexFunction(id(), 1 - side())(p.black, p.white, p.ep, pawns ? 1 : 0), index)
          << "sample " << i << ", the lists exchanged";
    }
  }
}

std::string sideName(const ::testing::TestParamInfo<int>& info) {
  return std::string(tbDescriptors[info.param / 2].name) + (info.param % 2 ? "_btm" : "_wtm");
}

// Parameter 2 x id + side.
INSTANTIATE_TEST_SUITE_P(FiveMenThreeAgainstTwo, SymmetricImages, ::testing::Range(2 * 36, 2 * 111), sideName);
INSTANTIATE_TEST_SUITE_P(FiveMenFourAgainstOne, SymmetricImages, ::testing::Range(2 * 111, 2 * 146), sideName);
INSTANTIATE_TEST_SUITE_P(SixMenThreeAgainstThreePawnless, SymmetricImages, ::testing::Range(2 * 146, 2 * 201),
                         sideName);
INSTANTIATE_TEST_SUITE_P(SixMenFourAgainstTwoPawnless, SymmetricImages, ::testing::Range(2 * 266, 2 * 346),
                         sideName);

}  // namespace
