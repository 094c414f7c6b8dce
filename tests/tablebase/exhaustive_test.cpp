// Every legal placement of every three- and four-man table side: each index lies below the side's
// length and the largest is length - 1; two placements share an index only when they are images of
// each other under the symmetry the numbering folds (the d/e-file mirror with pawns; the eight board
// symmetries without, but only the four that keep a long diagonal when both kings stand on it),
// or differ only in the order of like men; en passant placements fill their region after the
// regular space, plain ones stay below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "positions.h"
#include "sampled.h"
#include "tablebase/indextables.h"

namespace {

using tbtest::Man;

int flipFiles(int s) { return (s & 56) | (7 - (s & 7)); }
int flipRanks(int s) { return s ^ 56; }
int transpose(int s) { return (s & 7) * 8 + (s >> 3); }

// The eight symmetries; the first four keep both long diagonals as they are, as a set.
struct Symmetries {
  int map[8][64];
  Symmetries() {
    for (int s = 0; s < 64; ++s) {
      map[0][s] = s;
      map[1][s] = flipFiles(s);
      map[2][s] = flipRanks(s);
      map[3][s] = flipFiles(flipRanks(s));
      for (int g = 0; g < 4; ++g) map[4 + g][s] = transpose(map[g][s]);
    }
  }
};
const Symmetries symmetries;

bool onOneLongDiagonal(int a, int b) {
  return ((a & 7) == (a >> 3) && (b & 7) == (b >> 3)) || ((a & 7) + (a >> 3) == 7 && (b & 7) + (b >> 3) == 7);
}

struct Sweep {
  int id, side;
  std::vector<Man> men;
  bool pawns;
  bool like;  // the two men are alike
  IndexFunction member;
  std::uint64_t length, base;
  std::vector<std::uint32_t> owner;
  std::uint64_t largest = 0, filled = 0, classes = 0, placements = 0;
  int failures = 0;
  std::string firstFailure;

  static constexpr std::uint32_t Empty = 0xFFFFFFFF;

  Sweep(int id_, int side_) : id(id_), side(side_), men(tbtest::menOf(id_)) {
    pawns = tbtest::hasPawns(id);
    like = men.size() == 2 && men[0].list == men[1].list && men[0].type == men[1].type;
    member = tbIndexFunction(id, side);
    length = tbDescriptors[id].length[side];
    base = tbtest::pawnEachSide(id) ? length - 1806 * 14 : length;  // kpkp's region: one block per pair
    owner.assign(length, Empty);
  }

  // The placement as a number; like men ordered, so the number does not depend on their order.
  static std::uint32_t code(const int* s, int n, bool like, int ep) {
    int a = n > 0 ? s[2] : 0, b = n > 1 ? s[3] : 0;
    if (like && b < a) std::swap(a, b);
    return std::uint32_t(s[0] | s[1] << 6 | a << 12 | b << 18 | (ep == TbNoSquare ? 0 : (ep + 1) << 24));
  }

  std::uint32_t canonical(const int* s, int n, int ep) const {
    int images = pawns ? 2 : onOneLongDiagonal(s[0], s[1]) ? 4 : 8;
    std::uint32_t best = Empty;
    for (int g = 0; g < images; ++g) {
      int t[4] = {};
      const int* m = symmetries.map[pawns && g == 1 ? 1 : g];
      for (int i = 0; i < 2 + n; ++i) t[i] = m[s[i]];
      best = std::min(best, code(t, n, like, ep == TbNoSquare ? ep : m[ep]));
    }
    return best;
  }

  void fail(const std::string& what) {
    if (failures++ == 0) firstFailure = what;
  }

  // One placement: s[0] White king, s[1] Black king, then the men.
  void visit(const int* s, int ep) {
    const int n = int(men.size());
    std::uint64_t taken = 1ull << s[0] | 1ull << s[1];
    for (int i = 0; i < n; ++i) {
      if (taken >> s[2 + i] & 1) return;
      taken |= 1ull << s[2 + i];
    }
    tbtest::Position p;
    p.white[TbKingSlot] = s[0];
    p.black[TbKingSlot] = s[1];
    for (size_t i = 0; i < men.size(); ++i) (men[i].list ? p.black : p.white)[men[i].slot] = s[2 + i];
    p.ep = ep;
    if (!tbtest::legal(men, side, p)) return;
    ++placements;
    const std::uint64_t index = member(p.white, p.black, ep, 0);
    if (index >= length) return fail("index " + std::to_string(index) + " at or above the length");
    if ((ep != TbNoSquare) != (index >= base)) return fail("en passant and region disagree at " + std::to_string(index));
    if (like) {
      SquareList& l = men[0].list ? p.black : p.white;
      std::swap(l[men[0].slot], l[men[1].slot]);
      if (member(p.white, p.black, ep, 0) != index) return fail("like men in the other order");
    }
    largest = std::max(largest, index);
    const std::uint32_t mine = canonical(s, n, ep);
    if (owner[index] == Empty) {
      owner[index] = mine;
      ++filled;
    } else if (owner[index] != mine) {
      return fail("two placements that are no images of each other share " + std::to_string(index));
    }
    if (code(s, n, like, ep) == mine) ++classes;
  }

  void run() {
    const int n = int(men.size());
    int s[4];
    for (s[0] = 0; s[0] < 64; ++s[0])
      for (s[1] = 0; s[1] < 64; ++s[1]) {
        if (std::abs(s[0] % 8 - s[1] % 8) <= 1 && std::abs(s[0] / 8 - s[1] / 8) <= 1) continue;
        if (n == 1) {
          for (s[2] = 0; s[2] < 64; ++s[2]) visit(s, TbNoSquare);
          continue;
        }
        for (s[2] = 0; s[2] < 64; ++s[2])
          for (s[3] = like ? s[2] + 1 : 0; s[3] < 64; ++s[3]) visit(s, TbNoSquare);
      }
    if (base == length) return;
    // En passant: the capturer and the pawn that has just come two squares, side by side.
    const int forward = side == 0 ? 8 : -8, rank = side == 0 ? 4 : 3;
    const int mine = men[0].list == side ? 2 : 3, theirs = 5 - mine;
    for (int f = 0; f < 8; ++f)
      for (int g : {f - 1, f + 1}) {
        if (g < 0 || g > 7) continue;
        s[theirs] = rank * 8 + f;
        s[mine] = rank * 8 + g;
        for (s[0] = 0; s[0] < 64; ++s[0])
          for (s[1] = 0; s[1] < 64; ++s[1]) visit(s, rank * 8 + f + forward);
      }
  }
};

class Exhaustive : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { tbInitIndexTables(); }
};

TEST_P(Exhaustive, EveryLegalPlacement) {
  const int id = GetParam() / 2, side = GetParam() % 2;
  ASSERT_NE(tbIndexFunction(id, side), nullptr);
  Sweep sweep(id, side);
  sweep.run();
  EXPECT_EQ(sweep.failures, 0) << sweep.firstFailure;
  EXPECT_EQ(sweep.largest, sweep.length - 1) << "the length is one more than the largest legal index";
  // Each index holds one class of images, and each class one index.
  EXPECT_EQ(sweep.filled, sweep.classes);
  EXPECT_GT(sweep.placements, sweep.filled);
}

INSTANTIATE_TEST_SUITE_P(ThreeAndFourMen, Exhaustive, ::testing::Range(2, 72), tbtest::sideName);

}  // namespace
