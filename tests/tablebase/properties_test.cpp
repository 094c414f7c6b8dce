// Index functions against the reference numbering on random legal positions (with and without en
// passant), the invert flag as a top-to-bottom turn of every square, the inputs a member must ignore,
// and positions outside the domain, which a member must survive without reading outside its tables.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "positions.h"
#include "reference.h"
#include "sampled.h"
#include "tablebase/indextables.h"

namespace {

using tbtest::Position;

constexpr int Samples = 20000;

class IndexProperties : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { tbInitIndexTables(); }
  int id() const { return GetParam() / 2; }
  int side() const { return GetParam() % 2; }
};

SquareList turned(const SquareList& l) {
  SquareList t = l;
  for (int i = 0; i < 16; ++i) t[i] ^= 56;
  return t;
}

TEST_P(IndexProperties, AgreesWithTheReference) {
  const IndexFunction member = tbIndexFunction(id(), side());
  ASSERT_NE(member, nullptr);
  std::mt19937_64 rng(GetParam());
  const bool ep = tbtest::pawnEachSide(id());
  for (int i = 0; i < Samples; ++i) {
    const Position p = tbtest::randomPosition(id(), side(), ep && i % 3 == 0, rng);
    const std::uint64_t index = member(p.white, p.black, p.ep, 0);
    ASSERT_EQ(index, reference::index(id(), side(), p.white, p.black, p.ep, 0)) << "sample " << i;
    ASSERT_LT(index, tbDescriptors[id()].length[side()]);
  }
}

TEST_P(IndexProperties, InvertTurnsEverySquare) {
  const IndexFunction member = tbIndexFunction(id(), side());
  std::mt19937_64 rng(GetParam() + 1000);
  const bool pawns = tbtest::hasPawns(id()), ep = tbtest::pawnEachSide(id());
  for (int i = 0; i < Samples / 4; ++i) {
    const Position p = tbtest::randomPosition(id(), side(), ep && i % 2 == 0, rng);
    const std::uint64_t index = member(p.white, p.black, p.ep, 0);
    if (pawns) {
      // The lists as they are, every square (the en passant square too) turned.
      const int e = p.ep == TbNoSquare ? p.ep : p.ep ^ 56;
      ASSERT_EQ(member(turned(p.white), turned(p.black), e, 1), index);
      ASSERT_EQ(reference::index(id(), side(), turned(p.white), turned(p.black), e, 1), index);
    } else {
      ASSERT_EQ(member(p.white, p.black, 19, 1), index) << "pawnless members ignore both";
    }
    if (!ep) {
      ASSERT_EQ(member(p.white, p.black, 44, 0), index) << "no capture en passant in this material";
    }
    // Slots that the material does not use are not read.
    Position q = p;
    for (int s = 0; s < 15; ++s) {
      bool used = false;
      for (const tbtest::Man& m : tbtest::menOf(id())) used |= m.slot == s;
      if (!used) q.white[s] = q.black[s] = 63 - s;
    }
    ASSERT_EQ(member(q.white, q.black, p.ep, 0), index);
  }
}

TEST_P(IndexProperties, SurvivesPositionsOutsideTheDomain) {
  // Kings side by side or on one square, men on the kings, on one square or on the first and last
  // ranks, en passant squares no capture reaches, invert values other than 0 and 1: any index will
  // do, but no read outside a table (the address sanitizer build shows it).
  const IndexFunction member = tbIndexFunction(id(), side());
  std::mt19937_64 rng(GetParam() + 2000);
  std::uint64_t sink = 0;
  for (int i = 0; i < Samples / 4; ++i) sink += tbtest::randomSquares(member, rng, false);
  EXPECT_NE(sink, 1u);
}

INSTANTIATE_TEST_SUITE_P(ThreeAndFourMen, IndexProperties, ::testing::Range(2, 72), tbtest::sideName);

}  // namespace
