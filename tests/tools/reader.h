// A plain reader of generated tablebase files for the tests: it finds a position's entry the way
// the engine's probe does (material tree, colours swapped with invert, the en passant square from
// the board's file) and turns the entry into a value with the engine's byte mapping. With it, the
// check that a table's files hold the solver's values, and a scratch directory.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tablebase/descriptors.h"
#include "tablebase/indextables.h"
#include "tablebase/material.h"
#include "tests/tools/solved.h"
#include "tools/tbgen/solver.h"
#include "tools/tbgen/tbfiles.h"

namespace tbtest {

class FileReader {
 public:
  explicit FileReader(std::string dir) : dir_(std::move(dir)) {
    tbInitIndexTables();
    tbInitMaterialTree();
    for (int id = 1; id <= TbTableCount; ++id) tbRegisterMaterial(tbDescriptors[id]);
  }

  // The bytes of one file of the directory ("kqk.nbw"); empty when missing.
  const std::vector<uint8_t>& file(const std::string& name) {
    auto it = files_.find(name);
    if (it != files_.end()) return it->second;
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return files_[name] = std::move(bytes);
  }

  struct Entry {
    int id = 0;           // table read (0: none)
    int side = 0;         // its side
    uint64_t index = 0;
    int32_t value = 32767;
  };

  // A real position: `men` with colours (side 0 White), squares a1 = 0, White or Black to move, the
  // file of a pawn that has just advanced two squares beside an enemy pawn, or -1.
  Entry probe(const tbgen::Material& m, const int* sq, bool swapColours, int toMove, int epFile) {
    // The real board: with swapColours the table's first side plays Black on the turned board.
    SquareList lists[2];
    std::memset(lists, 0, sizeof lists);
    TbMaterialKey key;
    std::memset(&key, 0, sizeof key);
    int seen[2][6] = {};
    // Men of a type go into their slots by increasing board square (a8 first), as the probe fills them.
    std::vector<std::pair<int, int>> men;  // (board square, man)
    for (int k = 0; k < m.size(); ++k) men.push_back({(swapColours ? sq[k] ^ 56 : sq[k]) ^ 56, k});
    std::sort(men.begin(), men.end());
    for (auto [board, k] : men) {
      const int colour = swapColours ? 1 - m.men[k].side : m.men[k].side;  // 0 White
      const int tbSquare = board ^ 56;
      if (m.men[k].type == tbgen::KingMan) {
        lists[colour][TbKingSlot] = tbSquare;
      } else {
        const int type = m.men[k].type;
        lists[colour][tbFirstSlot(type) + seen[colour][type]++] = tbSquare;
        ++key.count[(colour == 0 ? TbKeyWhite : TbKeyBlack) + tbKeyIndex(type)];
      }
    }
    Entry e;
    int id = tbFindTable(key);
    if (id == 0) return e;
    const bool whiteToMove = (swapColours ? 1 - toMove : toMove) == 0;
    const SquareList *first = &lists[0], *second = &lists[1];
    int invert = 0, side = whiteToMove ? 0 : 1;
    if (id < 0) {
      id = -id;
      std::swap(first, second);
      invert = 1;
      side = whiteToMove ? 1 : 0;
    }
    const int epSquare = epFile < 0 ? TbNoSquare : whiteToMove ? 40 + epFile : 16 + epFile;
    const TbDescriptor& d = tbDescriptors[id];
    e.id = id;
    e.side = side;
    e.index = d.indexFunction[side](*first, *second, epSquare, invert);
    const int fileSide = (d.flags & TbSymmetric) ? 0 : side;
    const std::vector<uint8_t>& bytes = file(std::string(d.name) + (fileSide == 0 ? ".nbw" : ".nbb"));
    if (e.index >= d.length[fileSide] || e.index >= bytes.size()) return e;
    const int8_t b = int8_t(bytes[e.index]);
    e.value = b == 0 ? 0 : b == -128 ? 32640 : b == -127 ? -32640 : b > 0 ? b + 32640 : b - 32640;
    return e;
  }

 private:
  std::string dir_;
  std::map<std::string, std::vector<uint8_t>> files_;
};

class ScratchDir {
 public:
  ScratchDir() {
    path_ = (std::filesystem::temp_directory_path() / ("tolvex-tbgen-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Every legal position in the table's colours and with the colours swapped on the turned board
// (the probe then swaps them back), both sides to move: the entry the probe reads holds the
// solver's value. Entries that no legal position reads hold 127.
inline void expectFilesHoldTable(const tbgen::Table& t, tbtest::FileReader& reader) {
  const tbgen::Material& m = t.material;
  const TbDescriptor* d = tbgen::descriptorOf(m.name);
  ASSERT_NE(d, nullptr);
  std::vector<bool> reached[2] = {std::vector<bool>(d->length[0]), std::vector<bool>(d->length[1])};
  uint64_t wrong = 0;
  auto check = [&](const int* sq, int side, int epFile, tbgen::Code c) {
    for (bool swap : {false, true}) {
      const tbtest::FileReader::Entry e = reader.probe(m, sq, swap, side, epFile);
      const int fileSide = (d->flags & TbSymmetric) ? 0 : e.side;
      if (e.id == d->id && e.index < d->length[fileSide]) reached[fileSide][e.index] = true;
      if (e.id != d->id || e.value != tbgen::valueOfCode(c)) {
        if (++wrong <= 10)
          ADD_FAILURE() << tbtest::describe(m, sq, side) << (swap ? " colours swapped" : "") << " en passant file "
                        << epFile << ": table " << e.id << " side " << e.side << " entry " << e.index << " holds "
                        << e.value << ", the solver " << tbgen::valueOfCode(c);
      }
    }
  };
  tbtest::forEachLegal(t, [&](const int* sq, int side, uint64_t index) { check(sq, side, -1, t.code(side, index)); });
  for (size_t n = 0; n < t.epNodes.size(); ++n) {
    int sq[6];
    tbgen::plainSquares(t.epNodes[n].index, sq, m.size());
    check(sq, t.epNodes[n].side, t.epNodes[n].file, t.epCodes[n]);
  }
  EXPECT_EQ(wrong, 0u) << m.name;
  for (int side = 0; side < ((d->flags & TbSymmetric) ? 1 : 2); ++side) {
    const std::vector<uint8_t>& bytes = reader.file(m.name + (side == 0 ? ".nbw" : ".nbb"));
    ASSERT_EQ(bytes.size(), d->length[side]) << m.name << " side " << side;
    uint64_t unread = 0, notMarked = 0;
    for (uint64_t i = 0; i < bytes.size(); ++i)
      if (!reached[side][i]) {
        ++unread;
        notMarked += bytes[i] != tbgen::IllegalEntry;
      }
    EXPECT_EQ(notMarked, 0u) << m.name << " side " << side << ": entries no position reads";
    EXPECT_LT(unread, bytes.size()) << m.name;
  }
}

}  // namespace tbtest
