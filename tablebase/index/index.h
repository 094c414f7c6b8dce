// Index functions: the entry number of a position in a table side, for all 880 table sides, every one
// an instance of one scheme (scheme.h).
#pragma once

#include <cstdint>

#include "tablebase/descriptors.h"
#include "tablebase/tablelist.h"

// The member of one table side; defined by the scheme and instantiated for every table by its family
// (members_*.cpp, the numbering from the family's rules in shape.h).
template <int Id, int Side>
std::uint64_t tbIndexMember(const SquareList& white, const SquareList& black, int epSquare, int invert);

// tbIndex_<material>_wtm and tbIndex_<material>_btm: side 0 (White to move) and side 1.
#define TB_NAMED_MEMBERS(id, name, flags, l0, l1)                             \
  inline constexpr IndexFunction tbIndex_##name##_wtm = &tbIndexMember<id, 0>; \
  inline constexpr IndexFunction tbIndex_##name##_btm = &tbIndexMember<id, 1>;
TB_TABLES(TB_NAMED_MEMBERS)
#undef TB_NAMED_MEMBERS
