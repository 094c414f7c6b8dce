// Positions for the index-function tests.
#include "positions.h"

#include <cstdlib>
#include <sstream>

namespace tbtest {

int square(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

std::vector<Man> menOf(int id) {
  std::vector<Man> men;
  int list = -1, used[2][6] = {};
  for (const char* p = tbDescriptors[id].name; *p; ++p) {
    if (*p == 'k') {
      ++list;
      continue;
    }
    int type = *p == 'n' ? 2 : *p == 'b' ? 3 : *p == 'r' ? 4 : *p == 'q' ? 5 : 1;
    men.push_back({list, type, tbFirstSlot(type) + used[list][type]++});
  }
  return men;
}

bool hasPawns(int id) {
  for (const Man& m : menOf(id))
    if (m.type == 1) return true;
  return false;
}

bool pawnEachSide(int id) {
  bool p[2] = {};
  for (const Man& m : menOf(id))
    if (m.type == 1) p[m.list] = true;
  return p[0] && p[1];
}

bool attacks(int list, int type, int from, int target, std::uint64_t occupied) {
  int df = target % 8 - from % 8, dr = target / 8 - from / 8;
  int adf = std::abs(df), adr = std::abs(dr);
  switch (type) {
    case 1: return adf == 1 && dr == (list == 0 ? 1 : -1);
    case 2: return adf * adf + adr * adr == 5;
    case 6: return adf <= 1 && adr <= 1 && (adf || adr);
    default: break;
  }
  bool straight = df == 0 || dr == 0, diagonal = adf == adr;
  if (from == target) return false;
  if (!((type == 3 && diagonal) || (type == 4 && straight) || (type == 5 && (straight || diagonal)))) return false;
  int step = (df > 0) - (df < 0) + 8 * ((dr > 0) - (dr < 0));
  for (int s = from + step; s != target; s += step)
    if (occupied >> s & 1) return false;
  return true;
}

bool legal(int id, int side, const Position& p) { return legal(menOf(id), side, p); }

bool legal(const std::vector<Man>& men, int side, const Position& p) {
  const SquareList* lists[2] = {&p.white, &p.black};
  int kings[2] = {p.white[TbKingSlot], p.black[TbKingSlot]};
  if (std::abs(kings[0] % 8 - kings[1] % 8) <= 1 && std::abs(kings[0] / 8 - kings[1] / 8) <= 1) return false;
  std::uint64_t occupied = (1ull << kings[0]) | (1ull << kings[1]);
  for (const Man& m : men) {
    int s = (*lists[m.list])[m.slot];
    if (s < 0 || s > 63 || (occupied >> s & 1)) return false;
    if (m.type == 1 && (s < 8 || s > 55)) return false;
    occupied |= 1ull << s;
  }
  const int target = kings[1 - side];
  if (attacks(side, 6, kings[side], target, occupied)) return false;
  for (const Man& m : men)
    if (m.list == side && attacks(m.list, m.type, (*lists[m.list])[m.slot], target, occupied)) return false;
  if (p.ep == TbNoSquare) return true;
  // The pawn of the side not to move has just come two squares, passing the en passant square,
  // and stands beside a pawn of the side to move.
  const int forward = side == 0 ? 8 : -8;
  const int e = p.ep, captured = e - forward, origin = e + forward;
  if (e < 16 || e > 47 || (side == 0 ? e / 8 != 5 : e / 8 != 2)) return false;
  if ((occupied >> e & 1) || (occupied >> origin & 1)) return false;
  bool theirs = false, capturer = false;
  for (const Man& m : men) {
    if (m.type != 1) continue;
    int s = (*lists[m.list])[m.slot];
    if (m.list != side && s == captured) theirs = true;
    if (m.list == side && s / 8 == captured / 8 && std::abs(s % 8 - captured % 8) == 1) capturer = true;
  }
  return theirs && capturer;
}

Position randomPosition(int id, int side, bool ep, std::mt19937_64& rng) {
  std::vector<Man> men = menOf(id);
  std::uniform_int_distribution<int> any(0, 63), pawnSquare(8, 55), file(0, 7);
  for (;;) {
    Position p;
    SquareList* lists[2] = {&p.white, &p.black};
    p.white[TbKingSlot] = any(rng);
    p.black[TbKingSlot] = any(rng);
    for (const Man& m : men) (*lists[m.list])[m.slot] = m.type == 1 ? pawnSquare(rng) : any(rng);
    if (ep) {
      // One pawn of each side side by side, the other side's one just arrived.
      const int forward = side == 0 ? 8 : -8;
      int mine = -1, theirs = -1;
      for (int i = 0; i < int(men.size()); ++i) {
        if (men[i].type != 1) continue;
        if (men[i].list == side && (mine < 0 || rng() % 2)) mine = i;
        if (men[i].list != side && (theirs < 0 || rng() % 2)) theirs = i;
      }
      int f = file(rng), rank = side == 0 ? 4 : 3;
      int g = f == 0 ? 1 : f == 7 ? 6 : (rng() % 2 ? f - 1 : f + 1);
      (*lists[men[theirs].list])[men[theirs].slot] = rank * 8 + f;
      (*lists[men[mine].list])[men[mine].slot] = rank * 8 + g;
      p.ep = rank * 8 + f + forward;
    }
    if (legal(id, side, p)) return p;
  }
}

Position parse(const std::string& text, int ep) {
  Position p;
  p.ep = ep;
  std::istringstream in(text);
  std::string word;
  int list = 0, used[2][6] = {};
  while (in >> word) {
    if (word == "/") {
      list = 1;
      continue;
    }
    SquareList& l = list ? p.black : p.white;
    const std::string letters = "PNBRQK";
    int type = int(letters.find(word[0])) + 1;
    int s = square(word.c_str() + 1);
    if (type == 6)
      l[TbKingSlot] = s;
    else
      l[tbFirstSlot(type) + used[list][type]++] = s;
  }
  return p;
}

}  // namespace tbtest
