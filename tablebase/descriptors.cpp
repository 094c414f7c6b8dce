// Tablebase descriptors: the 440 tables with their index functions and run-time state.
#include "tablebase/descriptors.h"

#include "tablebase/index/index.h"

#define TB_DESCRIPTOR(id, name, flags, l0, l1) \
  {id, flags, {&tbIndexMember<id, 0>, &tbIndexMember<id, 1>}, #name, {l0, l1}},
// Rows are found by position, so TB_TABLES must list ids in rising order from 1; the "kk" row
// fills slot 0. constinit makes the compiler reject any initialiser that would need start-up code.
constinit TbDescriptor tbDescriptors[TbTableCount + 1] = {
    {0, TbSymmetric, {nullptr, nullptr}, "kk", {0, 0}},
    TB_TABLES(TB_DESCRIPTOR)};
#undef TB_DESCRIPTOR

IndexFunction tbIndexFunction(int id, int side) {
  if (id < 1 || id > TbTableCount || side < 0 || side > 1) return nullptr;
  return tbDescriptors[id].indexFunction[side];
}

int tbExtentCount(const TbDescriptor& table, int side) {
  if (!(table.flags & TbExtents)) return 1;
  std::uint64_t bytes = table.length[side] * ((table.flags & TbWideEntries) ? 2 : 1);
  // For example, 1,500,000,000 wide entries take 3,000,000,000 bytes; the division gives 1, so the
  // side has 2 files.
  return int(bytes / TbExtentBytes + 1);
}

bool tbIsRegistered(int id, int side) {
  if (id < 1 || id > TbTableCount || side < 0 || side > 1) return false;
  const TbDescriptor& table = tbDescriptors[id];
  const int pathSide = (table.flags & TbSymmetric) ? 0 : side;
  const int extents = tbExtentCount(table, side);
  // The second bound keeps e inside the path array, whatever the length gives.
  for (int e = 0; e < extents && e < TbMaxExtents; ++e)
    if (tbExtentPath(table, pathSide, e)) return true;
  return false;
}
