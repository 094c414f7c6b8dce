// Index scheme, compile-time side: what one table side's index function does, derived from the
// table's material name and the rules of its family (placement and digit orders of the placed men,
// the delegation of symmetric tables). The scheme reads these plans; it holds no table of its own.
#pragma once

#include <cstdint>

#include "tablebase/descriptors.h"
#include "tablebase/tablelist.h"

namespace tbscheme {

#define TB_SCHEME_NAME(id, name, flags, l0, l1) #name,
#define TB_SCHEME_FLAGS(id, name, flags, l0, l1) std::uint32_t(flags),
inline constexpr const char* tableNames[TbTableCount + 1] = {"kk", TB_TABLES(TB_SCHEME_NAME)};
inline constexpr std::uint32_t tableFlags[TbTableCount + 1] = {TbSymmetric, TB_TABLES(TB_SCHEME_FLAGS)};
#undef TB_SCHEME_NAME
#undef TB_SCHEME_FLAGS

// Orders of the groups of placed men (one group per piece type): the order in which they are counted
// over one another, and the order of their digits (first highest).
enum class Order {
  SinglesFirst,  // single pieces from the highest type down, then a like group
  Ascending,     // pawns, knights, bishops, rooks, queens
  Descending,    // queens down to pawns
};

struct Family {
  Order placement;
  Order digits;
  bool delegateSymmetric;  // Black to move of a symmetric table: White to move on the swapped lists
  // En passant with three pawns to move: the other two are numbered as though the captured pawn
  // stood beside the capturer (its square as listed is not read).
  bool capturedBeside;
};

// Families as the tables are grouped: three against three with pawns numbers the placed men from the
// lowest type up; four against two with pawns places the pieces from the highest type down.
constexpr Family familyOf(int id) {
  if (id >= 201 && id <= 265) return {Order::Ascending, Order::Ascending, true, false};
  if (id >= 346) return {Order::Descending, Order::Descending, false, true};
  return {Order::SinglesFirst, Order::Descending, false, false};
}

constexpr std::uint64_t binomial(int n, int k) {
  if (k < 0 || n < k) return 0;
  std::uint64_t r = 1;
  for (int i = 0; i < k; ++i) r = r * std::uint64_t(n - i) / std::uint64_t(i + 1);
  return r;
}

constexpr int MaxMen = 4;  // besides the kings

struct Man {
  int list;  // 0 the first list (White), 1 the second
  int type;  // pawn 1 .. queen 5
  int slot;
};

// Men numbered together against the other king: a like group (if any) first, the highest digit,
// then single men from the highest type down. The offset table is chosen by the kinds.
struct Compressed {
  int n = 0;
  int men[3] = {};
  int kind[3] = {};
  int like = 0;        // size of the leading like group, 0 when there is none
  int offsetKinds[3] = {};  // the kinds in decreasing order
};

// One placed group: men of one type counted over a set, a like group combined into one digit.
struct Placed {
  int n = 0;
  int men[3] = {};
  bool pawn = false;
  bool kings = false;      // the set holds both kings
  bool epSquares = false;  // and the en passant square and the square the captured pawn came from
  int nSet = 0;
  int set[MaxMen] = {};
  std::uint64_t radix = 1;
};

struct Plan {
  int side = 0;  // the side to move: its list is the reference king's
  bool pawns = false;
  bool delegate = false;
  bool turned = false;  // king pair and compressed men on squares turned top to bottom
  int nMen = 0;
  Man men[MaxMen] = {};
  Compressed group;
  int nPlaced = 0;
  Placed placed[MaxMen];  // in digit order
  std::uint64_t placedProduct = 1;

  // En passant region.
  bool ep = false;
  bool fileTest = false;  // a capture is only looked for where its file allows it
  bool capturedBeside = false;  // the family's rule for three pawns to move
  int nStmPawns = 0, stmPawns[3] = {};
  int nNtmPawns = 0, ntmPawns[3] = {};
  Compressed stmPieces;  // numbered like the group, on plain squares
  int nNtmPieces = 0;
  Placed ntmPieces[2];   // in digit order
  std::uint64_t ntmOtherRadix = 1, stmOtherRadix = 1;
};

namespace detail {

constexpr int typeOf(char c) {
  return c == 'n' ? 2 : c == 'b' ? 3 : c == 'r' ? 4 : c == 'q' ? 5 : 1;
}

struct Material {
  int count[2][6] = {};
};

constexpr Material material(const char* name) {
  Material m;
  int list = -1;
  for (const char* p = name; *p; ++p) {
    if (*p == 'k')
      ++list;
    else
      ++m.count[list][typeOf(*p)];
  }
  return m;
}

// Types of a placed list in the given order, each with its men.
constexpr int typesInOrder(const int* count, Order order, bool onlyPieces, int* out) {
  int n = 0;
  auto add = [&](int t) {
    if (count[t] > 0 && !(onlyPieces && t == 1)) out[n++] = t;
  };
  if (order == Order::Ascending) {
    for (int t = 1; t <= 5; ++t) add(t);
  } else if (order == Order::Descending) {
    for (int t = 5; t >= 1; --t) add(t);
  } else {
    for (int t = 5; t >= 2; --t)
      if (count[t] == 1) add(t);
    for (int t = 5; t >= 2; --t)
      if (count[t] > 1) add(t);
    add(1);
  }
  return n;
}

constexpr void compress(Compressed& g, const Plan& plan, int list, bool piecesOnly, bool lonePawns) {
  // Like group first, then single men from the highest type down.
  int count[6] = {};
  for (int i = 0; i < plan.nMen; ++i)
    if (plan.men[i].list == list && !(piecesOnly && plan.men[i].type == 1)) ++count[plan.men[i].type];
  for (int pass = 0; pass < 2; ++pass)
    for (int t = 5; t >= 1; --t) {
      bool like = count[t] > 1;
      if (count[t] == 0 || (pass == 0) != like) continue;
      for (int i = 0; i < plan.nMen; ++i)
        if (plan.men[i].list == list && plan.men[i].type == t) {
          g.men[g.n] = i;
          g.kind[g.n] = lonePawns ? 0 : t;
          ++g.n;
        }
      if (like) g.like = count[t];
    }
  for (int i = 0; i < g.n; ++i) g.offsetKinds[i] = g.kind[i];
  for (int i = 0; i < g.n; ++i)
    for (int j = i + 1; j < g.n; ++j)
      if (g.offsetKinds[j] > g.offsetKinds[i]) {
        int t = g.offsetKinds[i];
        g.offsetKinds[i] = g.offsetKinds[j];
        g.offsetKinds[j] = t;
      }
}

constexpr bool inGroup(const Compressed& g, int man) {
  for (int i = 0; i < g.n; ++i)
    if (g.men[i] == man) return true;
  return false;
}

}  // namespace detail

constexpr Plan makePlan(int id, int side) {
  using namespace detail;
  Plan plan;
  const Material m = material(tableNames[id]);
  const Family family = familyOf(id);
  plan.side = side;
  plan.pawns = m.count[0][1] + m.count[1][1] > 0;
  plan.delegate = family.delegateSymmetric && (tableFlags[id] & TbSymmetric) && side == 1;
  for (int list = 0; list < 2; ++list)
    for (int t = 1; t <= 5; ++t)
      for (int k = 0; k < m.count[list][t]; ++k) plan.men[plan.nMen++] = Man{list, t, tbFirstSlot(t) + k};

  // The side to move's men; with a lone king to move, White's pawns (kind 0).
  int stmMen = 0;
  for (int t = 1; t <= 5; ++t) stmMen += m.count[side][t];
  int groupList = side;
  bool lonePawns = false;
  if (stmMen == 0) {
    groupList = 0;
    lonePawns = true;
  }
  if (stmMen > 0 || m.count[0][1] > 0) {
    Compressed& g = plan.group;
    if (lonePawns) {
      for (int i = 0; i < plan.nMen; ++i)
        if (plan.men[i].list == 0 && plan.men[i].type == 1) {
          g.men[g.n] = i;
          g.kind[g.n] = 0;
          g.offsetKinds[g.n] = 0;
          ++g.n;
        }
      g.like = g.n > 1 ? g.n : 0;
    } else {
      compress(g, plan, groupList, false, false);
    }
  }
  for (int i = 0; i < plan.group.n; ++i)
    if (plan.men[plan.group.men[i]].type == 1) plan.turned = plan.pawns && side == 1;

  // Placed men: all the others, from one list.
  int placedList = stmMen == 0 ? 0 : 1 - side;
  int count[6] = {};
  for (int i = 0; i < plan.nMen; ++i)
    if (!inGroup(plan.group, i)) {
      placedList = plan.men[i].list;
      ++count[plan.men[i].type];
    }
  int placement[5] = {}, digits[5] = {};
  int nTypes = typesInOrder(count, family.placement, false, placement);
  typesInOrder(count, family.digits == Order::Ascending ? Order::Ascending : Order::Descending, false, digits);
  Placed byType[6];
  int placedPawns[3] = {}, nPlacedPawns = 0;
  for (int i = 0; i < plan.nMen; ++i)
    if (!inGroup(plan.group, i) && plan.men[i].type == 1) placedPawns[nPlacedPawns++] = i;
  int before[MaxMen] = {}, nBefore = 0;  // pieces already placed
  for (int k = 0; k < nTypes; ++k) {
    int t = placement[k];
    Placed& p = byType[t];
    for (int i = 0; i < plan.nMen; ++i)
      if (!inGroup(plan.group, i) && plan.men[i].type == t && plan.men[i].list == placedList) p.men[p.n++] = i;
    p.pawn = t == 1;
    if (p.pawn) {
      for (int i = 0; i < plan.group.n; ++i)
        if (plan.men[plan.group.men[i]].type == 1) p.set[p.nSet++] = plan.group.men[i];
      p.radix = binomial(48 - p.nSet, p.n);
    } else {
      p.kings = true;
      for (int i = 0; i < plan.group.n; ++i) p.set[p.nSet++] = plan.group.men[i];
      for (int i = 0; i < nPlacedPawns; ++i) p.set[p.nSet++] = placedPawns[i];
      for (int i = 0; i < nBefore; ++i) p.set[p.nSet++] = before[i];
      p.radix = binomial(64 - 2 - p.nSet, p.n);
      for (int i = 0; i < p.n; ++i) before[nBefore++] = p.men[i];
    }
  }
  for (int k = 0; k < nTypes; ++k) {
    plan.placed[plan.nPlaced++] = byType[digits[k]];
    plan.placedProduct *= byType[digits[k]].radix;
  }

  // En passant region: a pawn on each side.
  plan.ep = m.count[0][1] > 0 && m.count[1][1] > 0;
  if (plan.ep) {
    for (int i = 0; i < plan.nMen; ++i) {
      if (plan.men[i].type != 1) continue;
      if (plan.men[i].list == side)
        plan.stmPawns[plan.nStmPawns++] = i;
      else
        plan.ntmPawns[plan.nNtmPawns++] = i;
    }
    plan.fileTest = plan.nStmPawns >= 2 || (side == 1 && plan.nNtmPawns >= 2);
    plan.capturedBeside = family.capturedBeside && plan.nStmPawns == 3;
    compress(plan.stmPieces, plan, side, true, false);
    int ntmCount[6] = {};
    for (int i = 0; i < plan.nMen; ++i)
      if (plan.men[i].list != side && plan.men[i].type != 1) ++ntmCount[plan.men[i].type];
    int epPlacement[5] = {}, epDigits[5] = {};
    int nEpTypes = typesInOrder(ntmCount, family.placement, true, epPlacement);
    typesInOrder(ntmCount, family.digits == Order::Ascending ? Order::Ascending : Order::Descending, true, epDigits);
    Placed epByType[6];
    int epBefore[MaxMen] = {}, nEpBefore = 0;
    for (int k = 0; k < nEpTypes; ++k) {
      int t = epPlacement[k];
      Placed& p = epByType[t];
      for (int i = 0; i < plan.nMen; ++i)
        if (plan.men[i].list != side && plan.men[i].type == t) p.men[p.n++] = i;
      p.kings = true;
      p.epSquares = true;
      for (int i = 0; i < plan.nMen; ++i)
        if (plan.men[i].type == 1 || (plan.men[i].list == side)) p.set[p.nSet++] = i;
      for (int i = 0; i < nEpBefore; ++i) p.set[p.nSet++] = epBefore[i];
      p.radix = binomial(64 - 4 - p.nSet, p.n);
      for (int i = 0; i < p.n; ++i) epBefore[nEpBefore++] = p.men[i];
    }
    for (int k = 0; k < nEpTypes; ++k) plan.ntmPieces[plan.nNtmPieces++] = epByType[epDigits[k]];
    plan.ntmOtherRadix = binomial(48 - (1 + plan.nStmPawns + 2), plan.nNtmPawns - 1);
    plan.stmOtherRadix = binomial(44, plan.nStmPawns - 1);
  }
  return plan;
}

}  // namespace tbscheme
