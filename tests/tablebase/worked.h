// Worked positions as table rows: a member, a position with its en passant square and invert flag,
// and the index it must give; the reference numbering must give it too. Also the shorter rows that
// hold a member alone to its index, and the check that every side of a run of tables has its member.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "positions.h"
#include "reference.h"
#include "tablebase/index/index.h"

namespace tbtest {

struct Worked {
  const char* shows;
  int id, side;
  IndexFunction member;
  const char* position;  // the first list's men, "/", the second list's
  const char* ep;
  int invert;
  std::uint64_t index;
};

constexpr int wtm = 0, btm = 1;

// id, side and member of a table side: TB_SIDE(36, kppkp, wtm).
#define TB_SIDE(id, name, side) id, tbtest::side, tbIndex_##name##_##side

template <std::size_t N>
void expectWorked(const Worked (&rows)[N]) {
  for (const Worked& w : rows) {
    const Position p = parse(w.position, *w.ep ? square(w.ep) : TbNoSquare);
    ASSERT_NE(w.member, nullptr) << w.shows;
    EXPECT_EQ(w.member(p.white, p.black, p.ep, w.invert), w.index) << w.shows;
    EXPECT_EQ(reference::index(w.id, w.side, p.white, p.black, p.ep, w.invert), w.index) << w.shows << " (reference)";
  }
}

// A row held against the member alone: the position with White's list first, no invert.
struct Example {
  const char* shows;
  IndexFunction member;
  const char* position;  // the first list's men, "/", the second list's
  const char* ep;
  std::uint64_t index;
};

template <std::size_t N>
void expectExamples(const Example (&rows)[N]) {
  for (const Example& e : rows) {
    const Position p = parse(e.position, *e.ep ? square(e.ep) : TbNoSquare);
    EXPECT_EQ(e.member(p.white, p.black, p.ep, 0), e.index) << e.shows;
  }
}

// Tables first to last: both sides have a member, and it is the one their descriptor holds.
inline void expectEverySideHasItsMember(int first, int last) {
  for (int id = first; id <= last; ++id)
    for (int side = 0; side < 2; ++side) {
      EXPECT_NE(tbIndexFunction(id, side), nullptr) << tbDescriptors[id].name << " side " << side;
      EXPECT_EQ(tbIndexFunction(id, side), tbDescriptors[id].indexFunction[side]);
    }
}

}  // namespace tbtest
