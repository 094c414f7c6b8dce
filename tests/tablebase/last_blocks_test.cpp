// Slow check (label slow, outside CI): the index space of every table side ends with the block of the
// last king pair of its walk, and the side's entry count stops after the largest index a legal
// position has there, short of the space's end on the sides where the last numbers belong to no legal
// position. Every legal placement of the men with the kings on that pair (and every en passant
// placement where the material has one) is numbered: the largest index is the length less one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "positions.h"
#include "tablebase/index/index.h"
#include "tablebase/indextables.h"

namespace {

using tbtest::Man;
using tbtest::Position;

struct Result {
  int id = 0, side = 0;
  std::uint64_t largest = 0, placements = 0, atOrPastLength = 0;
};

class LastBlock {
 public:
  LastBlock(int id, int side) : id_(id), side_(side), men_(tbtest::menOf(id)), member_(tbIndexFunction(id, side)) {
    result_.id = id;
    result_.side = side;
    length_ = tbDescriptors[id].length[side];
    // A man of the same list and type as the one before it comes on a higher square (like men).
    for (size_t i = 0; i < men_.size(); ++i)
      after_.push_back(i > 0 && men_[i - 1].list == men_[i].list && men_[i - 1].type == men_[i].type ? int(i) - 1 : -1);
  }

  Result run() {
    // The last pair of the walk: d4 and h8 without pawns; d8 and h8 with them, on the squares of the
    // side to move's number, which are turned top to bottom in some Black-to-move members.
    std::vector<std::pair<int, int>> pairs;
    if (tbtest::hasPawns(id_))
      pairs = {{59, 63}, {3, 7}};
    else
      pairs = {{27, 63}};
    for (auto [own, other] : pairs) {
      Position p;
      (side_ ? p.black : p.white)[TbKingSlot] = own;
      (side_ ? p.white : p.black)[TbKingSlot] = other;
      placeFrom(p, 0, 1ull << own | 1ull << other, {});
      if (tbtest::pawnEachSide(id_)) enPassant(p);
    }
    return result_;
  }

 private:
  SquareList& list(Position& p, const Man& m) { return m.list ? p.black : p.white; }

  void visit(const Position& p) {
    if (!tbtest::legal(men_, side_, p)) return;
    const std::uint64_t index = member_(p.white, p.black, p.ep, 0);
    ++result_.placements;
    result_.largest = std::max(result_.largest, index);
    result_.atOrPastLength += index >= length_;
  }

  // Men i onwards on free squares; `fixed` men keep the squares they have.
  void placeFrom(Position& p, size_t i, std::uint64_t taken, const std::vector<bool>& fixed) {
    if (i == men_.size()) return visit(p);
    const Man& m = men_[i];
    if (!fixed.empty() && fixed[i]) return placeFrom(p, i + 1, taken, fixed);
    const int low = m.type == 1 ? 8 : 0, high = m.type == 1 ? 55 : 63;
    const int above = fixed.empty() && after_[i] >= 0 ? list(p, men_[after_[i]])[men_[after_[i]].slot] + 1 : low;
    for (int s = std::max(low, above); s <= high; ++s) {
      if (taken >> s & 1) continue;
      list(p, m)[m.slot] = s;
      placeFrom(p, i + 1, taken | 1ull << s, fixed);
    }
  }

  // A pawn of the side not to move that has just come two squares, beside a pawn of the side to move.
  void enPassant(Position p) {
    const int forward = side_ == 0 ? 8 : -8, rank = side_ == 0 ? 4 : 3;
    const std::uint64_t kings = 1ull << p.white[TbKingSlot] | 1ull << p.black[TbKingSlot];
    for (size_t c = 0; c < men_.size(); ++c)
      for (size_t t = 0; t < men_.size(); ++t) {
        if (men_[c].type != 1 || men_[t].type != 1 || men_[c].list != side_ || men_[t].list == side_) continue;
        std::vector<bool> fixed(men_.size(), false);
        fixed[c] = fixed[t] = true;
        for (int f = 0; f < 8; ++f)
          for (int g : {f - 1, f + 1}) {
            if (g < 0 || g > 7) continue;
            const int captured = rank * 8 + f, capturer = rank * 8 + g;
            if (kings >> captured & 1 || kings >> capturer & 1) continue;
            list(p, men_[t])[men_[t].slot] = captured;
            list(p, men_[c])[men_[c].slot] = capturer;
            p.ep = captured + forward;
            placeFrom(p, 0, kings | 1ull << captured | 1ull << capturer, fixed);
          }
      }
  }

  int id_, side_;
  std::vector<Man> men_;
  std::vector<int> after_;
  IndexFunction member_;
  std::uint64_t length_ = 0;
  Result result_;
};

TEST(LastBlocks, LargestLegalIndexIsTheLengthLessOne) {
  tbInitIndexTables();
  std::vector<std::pair<int, int>> sides;
  for (int id = 1; id <= TbTableCount; ++id)
    for (int side = 0; side < 2; ++side) sides.push_back({id, side});
  std::vector<Result> results(sides.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned w = 0; w < n; ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < sides.size();) results[i] = LastBlock(sides[i].first, sides[i].second).run();
    });
  for (std::thread& t : workers) t.join();
  for (const Result& r : results) {
    const char* name = tbDescriptors[r.id].name;
    std::printf("%s side %d: %llu legal placements on the last pair, largest index %llu, length %llu\n", name, r.side,
                static_cast<unsigned long long>(r.placements), static_cast<unsigned long long>(r.largest),
                static_cast<unsigned long long>(tbDescriptors[r.id].length[r.side]));
    EXPECT_EQ(r.atOrPastLength, 0u) << name << " side " << r.side;
    EXPECT_EQ(r.largest + 1, tbDescriptors[r.id].length[r.side]) << name << " side " << r.side;
  }
}

}  // namespace
