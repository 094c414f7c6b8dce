// Worked positions as table rows: a member, a position with its en passant square and invert flag,
// and the index it must give; the reference numbering must give it too.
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

}  // namespace tbtest
