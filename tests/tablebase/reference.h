// A slow reference of the tablebase index numbering, written apart from the engine's scheme: sets of
// squares, counts of lower squares and combinatorial numbers, for every family of tables (three to six
// men). The tests hold every index function against it.
#pragma once

#include <cstdint>

#include "tablebase/descriptors.h"

namespace reference {

// The entry number of a position in side `side` of table `id`.
std::uint64_t index(int id, int side, const SquareList& white, const SquareList& black, int epSquare, int invert);

// The regular index space of a side, and the size of its en passant region (0 when it has none).
std::uint64_t regularSize(int id, int side);
std::uint64_t regionSize(int id, int side);

}  // namespace reference
