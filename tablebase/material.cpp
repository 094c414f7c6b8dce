// Tablebase material lookup: the material tree and material names.
#include "tablebase/material.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "tablebase/descriptors.h"

// Maps the piece counts of both sides to a signed table id through a ten-level tree, one level per
// count. Names are parsed into keys, registration writes ids at the leaves, and lookup walks the
// same path to read them. tbInitMaterialTree must run first: until then a lookup gives 0 and
// storing fails.
TbMaterialNode* tbMaterialTree = nullptr;

// The budget is the number of men still to be placed, so the child for count c gets budget - c.
// Slots above the budget stay null.
TbMaterialNode* tbNewMaterialNode(int budget, int depth) {
  TbMaterialNode* node = new (std::nothrow) TbMaterialNode;
  if (!node) {
    std::printf("*** Cannot allocate %d bytes of memory\n", int(sizeof(TbMaterialNode)));
    std::fflush(stdout);
    std::exit(1);
  }
  node->maxCount = budget;
  for (int c = 0; c < 5; ++c) {
    if (c > budget)
      node->slot[c].child = nullptr;
    else if (depth == 0)
      node->slot[c].id = 0;
    else
      node->slot[c].child = tbNewMaterialNode(budget - c, depth - 1);
  }
  return node;
}

void tbInitMaterialTree() {
  static std::once_flag built;
  std::call_once(built, [] {
    // Depth 7 below the second level makes the tenth level, the last count, hold the ids.
    TbMaterialNode* root = tbNewMaterialNode(4, 0);
    for (int c0 = 0; c0 <= 4; ++c0) {
      TbMaterialNode* second = tbNewMaterialNode(4 - c0, 0);
      for (int c1 = 0; c1 <= 4 - c0; ++c1) second->slot[c1].child = tbNewMaterialNode(4 - c0 - c1, 7);
      root->slot[c0].child = second;
    }
    tbMaterialTree = root;
  });
}

namespace {

// The leaf slot of the key, or null when a count does not fit what is left of the budget.
TbMaterialNode::Slot* leaf(const TbMaterialKey& key) {
  TbMaterialNode* node = tbMaterialTree;
  if (!node) return nullptr;
  for (int level = 0; level < 10; ++level) {
    int c = key.count[level];
    // The bound also guards the descent, since slots above maxCount have no child. Four white
    // queens use up the budget, so a black pawn then fails with 1 > 0.
    if (c < 0 || c > node->maxCount) return nullptr;
    if (level == 9) return &node->slot[c];
    node = node->slot[c].child;
  }
  return nullptr;
}

}  // namespace

int tbFindTable(const TbMaterialKey& key) {
  const TbMaterialNode::Slot* slot = leaf(key);
  return slot ? slot->id : 0;
}

bool tbSetMaterialEntry(int id, const TbMaterialKey& key) {
  TbMaterialNode::Slot* slot = leaf(key);
  if (!slot) return false;
  slot->id = id;
  return true;
}

bool tbRegisterMaterial(const TbDescriptor& table) {
  TbMaterialKey key;
  parseTableName(key, table.name);
  if (!tbSetMaterialEntry(table.id, key)) return false;
  if (table.flags & TbSymmetric) return true;
  TbMaterialKey swapped;
  for (int i = 0; i < 5; ++i) {
    swapped.count[TbKeyWhite + i] = key.count[TbKeyBlack + i];
    swapped.count[TbKeyBlack + i] = key.count[TbKeyWhite + i];
  }
  // Swapping keeps the number of men, so this key fits whenever the first one did.
  return tbSetMaterialEntry(-table.id, swapped);
}

const char* parseSideMaterial(std::int32_t counts[5], const char* text) {
  for (int i = 0; i < 5; ++i) counts[i] = 0;
  for (; *text && *text != 'k'; ++text) {
    switch (*text) {
      case 'n': ++counts[tbKeyIndex(2)]; break;
      case 'b': ++counts[tbKeyIndex(3)]; break;
      case 'r': ++counts[tbKeyIndex(4)]; break;
      case 'q': ++counts[tbKeyIndex(5)]; break;
      default: ++counts[tbKeyIndex(1)]; break;
    }
  }
  return text;
}

const char* parseTableName(TbMaterialKey& key, const char* name) {
  // The first letter is skipped unread as White's king. In "kqkr" White's part stops at the second
  // k, which is stepped over, and Black's part reads the r.
  const char* p = *name ? name + 1 : name;
  p = parseSideMaterial(&key.count[TbKeyWhite], p);
  if (*p == 'k') ++p;
  return parseSideMaterial(&key.count[TbKeyBlack], p);
}
