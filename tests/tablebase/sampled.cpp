// Checks of one table side's index function on random positions.
#include "sampled.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "positions.h"
#include "reference.h"
#include "tablebase/descriptors.h"
#include "tablebase/indextables.h"

namespace tbtest {
namespace {

int flipFiles(int s) { return s ^ 7; }
int flipRanks(int s) { return s ^ 56; }
int transpose(int s) { return (s & 7) * 8 + (s >> 3); }

// Symmetry g of the board: bit 0 files, bit 1 ranks, bit 2 the a1-h8 diagonal (applied last).
int image(int g, int s) {
  if (g & 1) s = flipFiles(s);
  if (g & 2) s = flipRanks(s);
  if (g & 4) s = transpose(s);
  return s;
}

Position mapped(const Position& p, int g, const std::vector<Man>& men) {
  Position q = p;
  q.white[TbKingSlot] = image(g, p.white[TbKingSlot]);
  q.black[TbKingSlot] = image(g, p.black[TbKingSlot]);
  for (const Man& m : men) (m.list ? q.black : q.white)[m.slot] = image(g, (m.list ? p.black : p.white)[m.slot]);
  if (p.ep != TbNoSquare) q.ep = image(g, p.ep);
  return q;
}

bool onOneLongDiagonal(int a, int b) {
  return ((a & 7) == (a >> 3) && (b & 7) == (b >> 3)) || ((a & 7) + (a >> 3) == 7 && (b & 7) + (b >> 3) == 7);
}

// Slots of the like groups: list, first slot, number of men.
struct LikeGroup {
  int list, first, n;
};
std::vector<LikeGroup> likeGroups(const std::vector<Man>& men) {
  std::vector<LikeGroup> groups;
  for (int list = 0; list < 2; ++list)
    for (int type = 1; type <= 5; ++type) {
      int n = int(std::count_if(men.begin(), men.end(), [&](const Man& m) { return m.list == list && m.type == type; }));
      if (n > 1) groups.push_back({list, tbFirstSlot(type), n});
    }
  return groups;
}

}  // namespace

void expectSampledProperties(int id, int side, int samples, std::uint64_t seed) {
  const IndexFunction member = tbIndexFunction(id, side);
  ASSERT_NE(member, nullptr) << tbDescriptors[id].name << " side " << side;
  const std::vector<Man> men = menOf(id);
  const std::vector<LikeGroup> like = likeGroups(men);
  const bool pawns = hasPawns(id), ep = pawnEachSide(id);
  const bool delegated = (tbDescriptors[id].flags & TbSymmetric) && side == 1;
  const std::uint64_t length = tbDescriptors[id].length[side];
  const std::uint64_t base = reference::regularSize(id, side);
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> anySquare(0, 63);
  for (int i = 0; i < samples; ++i) {
    const Position p = randomPosition(id, side, ep && i % 3 == 0, rng);
    const int invert = int(rng() % 2);
    const std::uint64_t index = member(p.white, p.black, p.ep, 0);
#define WHERE tbDescriptors[id].name << " side " << side << ", sample " << i << ": "
    ASSERT_LT(index, length) << WHERE;
    if (p.ep == TbNoSquare)
      ASSERT_LT(index, base) << WHERE;
    else
      ASSERT_GE(index, base) << WHERE;
    ASSERT_EQ(index, reference::index(id, side, p.white, p.black, p.ep, 0)) << WHERE;

    // The images the numbering folds: with pawns the d/e-file mirror; without, the eight symmetries
    // but for the reflections in a long diagonal that holds both kings.
    const int images = pawns ? 2 : onOneLongDiagonal(p.white[TbKingSlot], p.black[TbKingSlot]) ? 4 : 8;
    for (int g = 1; g < images; ++g) {
      const Position q = mapped(p, g, men);
      ASSERT_EQ(member(q.white, q.black, q.ep, 0), index) << WHERE << "image " << g;
    }

    // invert 1: the lists as they are, every square turned; a pawnless member ignores it.
    const Position t = mapped(p, 2, men);
    if (pawns) {
      ASSERT_EQ(member(t.white, t.black, t.ep, 1), index) << WHERE << "turned";
      if (invert) {
        ASSERT_EQ(reference::index(id, side, t.white, t.black, t.ep, 1), index) << WHERE << "turned";
      }
    } else {
      ASSERT_EQ(member(p.white, p.black, p.ep, 1), index) << WHERE << "invert read";
    }

    if (delegated) {
      const IndexFunction white = tbIndexFunction(id, 0);
      ASSERT_EQ(white(p.black, p.white, p.ep, 1), index) << WHERE << "the colour-swapped position, White to move";
    }

    // Like men in another order.
    for (const LikeGroup& g : like) {
      Position q = p;
      SquareList& l = g.list ? q.black : q.white;
      std::int32_t* slots = &l[g.first];
      std::reverse(slots, slots + g.n);
      ASSERT_EQ(member(q.white, q.black, q.ep, 0), index) << WHERE << "like men reversed";
      if (g.n == 3) {
        std::rotate(slots, slots + 1, slots + 3);
        ASSERT_EQ(member(q.white, q.black, q.ep, 0), index) << WHERE << "like men rotated";
      }
    }

    // An en passant square where the material has no capture, and slots that are not used.
    if (!ep) {
      ASSERT_EQ(member(p.white, p.black, anySquare(rng), 0), index) << WHERE << "en passant square read";
    }
    Position q = p;
    for (int s = 0; s < 15; ++s)
      if (std::none_of(men.begin(), men.end(), [&](const Man& m) { return m.slot == s; }))
        q.white[s] = q.black[s] = anySquare(rng);
    ASSERT_EQ(member(q.white, q.black, q.ep, 0), index) << WHERE << "a slot the material does not use is read";
#undef WHERE
  }
}

std::uint64_t randomSquares(IndexFunction member, std::mt19937_64& rng, bool epBesideKings) {
  std::uniform_int_distribution<int> any(0, 63);
  Position p;
  for (int s = 0; s < 16; ++s) {
    p.white[s] = any(rng);
    p.black[s] = any(rng);
  }
  std::uint64_t sink = member(p.white, p.black, any(rng), int(rng() % 4) - 1);
  sink += member(p.white, p.black, TbNoSquare, 0);
  p.black[TbKingSlot] = p.white[TbKingSlot] ^ 1;
  sink += member(p.white, p.black, epBesideKings ? any(rng) : TbNoSquare, 0);
  p.black[TbKingSlot] = p.white[TbKingSlot];
  sink += member(p.white, p.black, TbNoSquare, 1);
  return sink;
}

std::uint64_t survivesOutsideTheDomain(int id, int side, int samples, std::uint64_t seed) {
  const IndexFunction member = tbIndexFunction(id, side);
  if (member == nullptr) return 0;
  const std::vector<Man> men = menOf(id);
  const bool ep = pawnEachSide(id);
  std::mt19937_64 rng(seed);
  std::uint64_t sink = 0;
  int lonePawn = -1, pawnsToMove = 0;
  for (int i = 0; i < int(men.size()); ++i)
    if (men[i].type == 1 && men[i].list == side) lonePawn = i, ++pawnsToMove;
  for (int i = 0; i < samples; ++i) {
    sink += randomSquares(member, rng, true);
    if (!ep) continue;
    // Legal men with any en passant square; a lone pawn to move on the a-file, with the square that
    // a capture towards the a-file would have: its capture code is -1.
    Position q = randomPosition(id, side, false, rng);
    for (int e = 0; e < 64; e += 1 + int(rng() % 8)) sink += member(q.white, q.black, e, int(rng() % 2));
    if (pawnsToMove == 1) {
      const Man& m = men[lonePawn];
      const int mask = ((side ? q.black : q.white)[TbKingSlot] & 7) >= 4 ? 7 : 0;  // the file mirror
      const int s = 8 * (2 + int(rng() % 5));
      (m.list ? q.black : q.white)[m.slot] = s ^ mask;
      sink += member(q.white, q.black, (side == 0 ? s + 7 : s - 9) ^ mask, 0);
    }
  }
  return sink;
}

void SampledSides::SetUpTestSuite() { tbInitIndexTables(); }

TEST_P(SampledSides, RandomLegalPositions) { expectSampledProperties(id(), side(), 8000, GetParam()); }

TEST_P(SampledSides, PositionsOutsideTheDomain) { EXPECT_NE(survivesOutsideTheDomain(id(), side(), 2000, GetParam()), 1u); }

std::string sideName(const ::testing::TestParamInfo<int>& info) {
  return std::string(tbDescriptors[info.param / 2].name) + (info.param % 2 ? "_btm" : "_wtm");
}

}  // namespace tbtest
