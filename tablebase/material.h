// Tablebase material lookup: the key of a material (piece counts of both sides), the material tree
// that maps a key to a signed table id (negative when the table describes the position with the
// colours swapped), and the reading of material names such as "kqkr".
#pragma once

#include <cstdint>

struct TbDescriptor;

// White's pawns, knights, bishops, rooks, queens, then Black's in the same order; kings not counted.
struct TbMaterialKey {
  std::int32_t count[10];
};
constexpr int TbKeyWhite = 0, TbKeyBlack = 5;
// Position of a piece type (pawn 1 .. queen 5) within one side's five counts.
constexpr int tbKeyIndex(int pieceType) { return pieceType - 1; }

// A node has maxCount + 1 slots, slot c for the count c: a child node in the first nine levels,
// a signed table id (0 = none) in the tenth. The root has maxCount 4: a table has at most four men
// besides the kings.
struct TbMaterialNode {
  std::int32_t maxCount;
  union Slot {
    TbMaterialNode* child;
    std::int32_t id;
  } slot[5];
};

extern TbMaterialNode* tbMaterialTree;

// Builds the whole tree with every id 0; later calls do nothing.
void tbInitMaterialTree();
// A node with maxCount = budget whose slots hold ids 0 (depth 0) or the nodes of the next level.
TbMaterialNode* tbNewMaterialNode(int budget, int depth);
// The signed id stored for the key; 0 when there is none (also for keys that do not fit the tree).
int tbFindTable(const TbMaterialKey& key);
// Stores the signed id at the key's leaf; false (and nothing changed) when a count does not fit.
bool tbSetMaterialEntry(int id, const TbMaterialKey& key);
// Enters +id under the table's material and, unless it is symmetric, -id under the swapped material.
bool tbRegisterMaterial(const TbDescriptor& table);

// The key of a material name; returns where reading stopped (the name's end).
const char* parseTableName(TbMaterialKey& key, const char* name);
// Counts one side's men from text up to the next 'k' or the end; returns the position of that 'k'
// or of the end. 'n', 'b', 'r', 'q' count knights to queens; 'p' and any other letter count pawns.
const char* parseSideMaterial(std::int32_t counts[5], const char* text);
