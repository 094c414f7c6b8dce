// Index functions: the entry number of a position in a table side, for all 880 table sides, every one
// an instance of one scheme (scheme.h).
#pragma once

#include <cstdint>

#include "tablebase/descriptors.h"
#include "tablebase/tablelist.h"

// Whether the index functions of table `id` exist: every family's are (members_*.cpp instantiate each
// family's table list; its numbering comes from the family's rules in shape.h).
constexpr bool tbIndexBuilt(int id) { return id >= 1 && id <= TbTableCount; }

// The member of one table side; defined by the scheme and instantiated per family.
template <int Id, int Side>
std::uint64_t tbIndexMember(const SquareList& white, const SquareList& black, int epSquare, int invert);

template <int Id, int Side>
constexpr IndexFunction tbMemberPointer() {
  if constexpr (tbIndexBuilt(Id))
    return &tbIndexMember<Id, Side>;
  else
    return nullptr;
}

// tbIndex_<material>_wtm and tbIndex_<material>_btm: side 0 (White to move) and side 1.
#define TB_NAMED_MEMBERS(id, name, flags, l0, l1)                          \
  inline constexpr IndexFunction tbIndex_##name##_wtm = tbMemberPointer<id, 0>(); \
  inline constexpr IndexFunction tbIndex_##name##_btm = tbMemberPointer<id, 1>();
TB_TABLES(TB_NAMED_MEMBERS)
#undef TB_NAMED_MEMBERS
