// Slow: every legal placement of the last king pair of the walk, for each five-man and pawnless
// six-man table side (and, with an en passant region, of the region's last king pair): each index
// lies below the side's length (en passant ones in the region, the others below it) and the largest
// is length - 1, so the descriptor's length is one more than the largest index of a legal position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "positions.h"
#include "reference.h"
#include "tablebase/indextables.h"

namespace {

using tbtest::Man;
using tbtest::square;

struct Block {
  int id, side;
  std::vector<Man> men;
  IndexFunction member;
  std::uint64_t length, base;
  std::uint64_t largest = 0, legal = 0;
  int failures = 0;
  std::string firstFailure;
  tbtest::Position p;
  std::vector<int> free;  // indexes into men still to place
  std::uint64_t taken = 0;

  Block(int id_, int side_) : id(id_), side(side_), men(tbtest::menOf(id_)) {
    member = tbIndexFunction(id, side);
    length = tbDescriptors[id].length[side];
    base = tbtest::pawnEachSide(id) ? reference::regularSize(id, side) : length;
  }

  SquareList& listOf(const Man& m) { return m.list ? p.black : p.white; }

  void fail(const std::string& what) {
    if (failures++ == 0) firstFailure = what;
  }

  void visit() {
    if (!tbtest::legal(men, side, p)) return;
    ++legal;
    const std::uint64_t index = member(p.white, p.black, p.ep, 0);
    if (index >= length) return fail("index " + std::to_string(index) + " at or above the length");
    if ((p.ep != TbNoSquare) != (index >= base))
      return fail("en passant and region disagree at " + std::to_string(index));
    largest = std::max(largest, index);
  }

  // Men free[k..] on every empty square; like men of one list in ascending order.
  void place(size_t k) {
    if (k == free.size()) return visit();
    const Man& m = men[free[k]];
    int from = m.type == 1 ? 8 : 0, to = m.type == 1 ? 55 : 63;
    if (k > 0) {
      const Man& before = men[free[k - 1]];
      if (before.list == m.list && before.type == m.type) from = std::max(from, listOf(before)[before.slot] + 1);
    }
    for (int s = from; s <= to; ++s) {
      if (taken >> s & 1) continue;
      listOf(m)[m.slot] = s;
      taken |= 1ull << s;
      place(k + 1);
      taken &= ~(1ull << s);
    }
  }

  void kings(int own, int other) {
    (side == 0 ? p.white : p.black)[TbKingSlot] = own;
    (side == 0 ? p.black : p.white)[TbKingSlot] = other;
    taken = 1ull << own | 1ull << other;
  }

  // The last king pair of the regular walk, on squares that every frame keeps as they are: pawnless
  // d4 and h8; with pawns d8 and h8, or d1 and h1 where the king pair is taken on turned squares
  // (Black to move with a Black pawn or with a lone Black king).
  void regular() {
    bool blackPawn = false, blackMen = false;
    for (const Man& m : men) {
      blackPawn |= m.list == 1 && m.type == 1;
      blackMen |= m.list == 1;
    }
    const bool turned = tbtest::hasPawns(id) && side == 1 && (blackPawn || !blackMen);
    if (!tbtest::hasPawns(id))
      kings(square("d4"), square("h8"));
    else if (turned)
      kings(square("d1"), square("h1"));
    else
      kings(square("d8"), square("h8"));
    p.ep = TbNoSquare;
    free.clear();
    for (size_t i = 0; i < men.size(); ++i) free.push_back(int(i));
    place(0);
  }

  // The region's last king pair, on plain squares for either side: d8 and h8. The first pawn of each
  // side captures and is captured (like pawns are interchangeable), on every file and in both directions.
  void region() {
    const int forward = side == 0 ? 8 : -8, rank = side == 0 ? 4 : 3;
    int mine = -1, theirs = -1;
    for (size_t i = 0; i < men.size(); ++i) {
      if (men[i].type != 1) continue;
      if (men[i].list == side && mine < 0) mine = int(i);
      if (men[i].list != side && theirs < 0) theirs = int(i);
    }
    free.clear();
    for (size_t i = 0; i < men.size(); ++i)
      if (int(i) != mine && int(i) != theirs) free.push_back(int(i));
    for (int f = 0; f < 8; ++f)
      for (int g : {f - 1, f + 1}) {
        if (g < 0 || g > 7) continue;
        kings(square("d8"), square("h8"));
        const int captured = rank * 8 + f, capturer = rank * 8 + g;
        if (taken >> captured & 1 || taken >> capturer & 1) continue;
        listOf(men[theirs])[men[theirs].slot] = captured;
        listOf(men[mine])[men[mine].slot] = capturer;
        taken |= 1ull << captured | 1ull << capturer;
        p.ep = captured + forward;
        place(0);
      }
  }
};

class LastBlock : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { tbInitIndexTables(); }
};

TEST_P(LastBlock, LargestLegalIndexIsLengthLessOne) {
  const int id = GetParam() / 2, side = GetParam() % 2;
  ASSERT_NE(tbIndexFunction(id, side), nullptr);
  Block block(id, side);
  block.regular();
  if (tbtest::pawnEachSide(id)) block.region();
  EXPECT_EQ(block.failures, 0) << block.firstFailure;
  EXPECT_GT(block.legal, 0u);
  EXPECT_EQ(block.largest, block.length - 1) << "the length is one more than the largest legal index";
}

std::string sideName(const ::testing::TestParamInfo<int>& info) {
  return std::string(tbDescriptors[info.param / 2].name) + (info.param % 2 ? "_btm" : "_wtm");
}

// Parameter 2 x id + side.
INSTANTIATE_TEST_SUITE_P(FiveMenThreeAgainstTwo, LastBlock, ::testing::Range(2 * 36, 2 * 111), sideName);
INSTANTIATE_TEST_SUITE_P(FiveMenFourAgainstOne, LastBlock, ::testing::Range(2 * 111, 2 * 146), sideName);
INSTANTIATE_TEST_SUITE_P(SixMenThreeAgainstThreePawnless, LastBlock, ::testing::Range(2 * 146, 2 * 201), sideName);
INSTANTIATE_TEST_SUITE_P(SixMenFourAgainstTwoPawnless, LastBlock, ::testing::Range(2 * 266, 2 * 346), sideName);

}  // namespace
