// Tables solved in memory for the generator's tests, shared by every test of one program.
#pragma once

#include <algorithm>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tools/tbgen/store.h"

namespace tbtest {

inline tbgen::TableStore& store() {
  static tbgen::TableStore s([] {
    tbgen::SolveOptions o;
    o.threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    return o;
  }());
  return s;
}

inline const tbgen::Table& solved(const std::string& name) {
  std::string error;
  const tbgen::Table* t = store().get(name, &error);
  if (!t) {
    ADD_FAILURE() << name << ": " << error;
    static tbgen::Table empty;
    return empty;
  }
  return *t;
}

// Calls f(squares, side) for every legal position of the table, both sides to move.
template <class F>
void forEachLegal(const tbgen::Table& t, F&& f) {
  const int n = t.material.size();
  int sq[6];
  for (uint64_t i = 0; i < t.positions; ++i) {
    tbgen::plainSquares(i, sq, n);
    for (int side = 0; side < 2; ++side)
      if (tbgen::isLegal(t.material, sq, side)) f(sq, side, i);
  }
}

// "Ka1 Qb2 kc8" style text of a position, for failure messages.
inline std::string describe(const tbgen::Material& m, const int* sq, int side) {
  std::string s;
  for (int k = 0; k < m.size(); ++k) {
    const char letter = " pnbrqk"[m.men[k].type];
    s += char(m.men[k].side == 0 ? letter - 32 : letter);
    s += char('a' + (sq[k] & 7));
    s += char('1' + (sq[k] >> 3));
    s += ' ';
  }
  return s + (side == 0 ? "(first side to move)" : "(second side to move)");
}

}  // namespace tbtest
