// Damaged compressed tables: the three-man tables the build makes, compressed here, one bit flipped in
// one block at a time (at its first, a middle and its last stored byte), probed at positions inside
// that block. Against the plain tables' answers no probe ever gives a wrong score: the damaged block
// gives no value at all, and the undamaged compressed file gives every plain answer. A block the file
// keeps uncompressed is checked as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <tuple>

#include "board/board.h"
#include "board/tables.h"
#include "tablebase/cache.h"
#include "tablebase/decoder.h"
#include "tablebase/registration.h"
#include "tablebase/tablebase.h"
#include "tests/tablebase/boards.h"
#include "tests/tablebase/fixture.h"

namespace {

// A king and one man of `type` against a lone king, the man's side White; `mover` to move.
struct Position {
  int strongKing, weakKing, man;
  Color mover;
};

struct Sample {
  Position at;
  int score;  // the plain table's answer
};

// Table side and block of the plain file.
using BlockKey = std::tuple<int, int, std::uint32_t>;

Board boardOf(const Position& p, PieceType type) {
  return tbtest::kingManAgainstKing(p.strongKing, p.weakKing, p.man, type, White, p.mover);
}

// The entry of a position with White as the table's first side, as the probe computes it.
std::uint64_t entryOf(const Board& b, int id, int side) {
  SquareList lists[2] = {};
  tbtest::squareListsOf(b, lists);
  return tbIndexFunction(id, side)(lists[White], lists[Black], TbNoSquare, 0);
}

Bytes readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// File offsets of the blocks of a compressed file: entry k is block k's first byte, the last entry
// just past the last block.
std::vector<std::uint64_t> blockOffsets(const std::string& path) {
  FileHandle f = openFileReadOnly(path);
  EXPECT_NE(f, InvalidFile) << path;
  BlockDecoder* decoder = nullptr;
  EXPECT_EQ(blockDecoderOpen(&decoder, f, 0), 0) << path;
  closeFile(f);
  if (!decoder) return {};
  std::vector<std::uint64_t> offsets(decoder->blockOffsets, decoder->blockOffsets + decoder->blockCount + 1);
  blockDecoderClose(decoder);
  return offsets;
}

class DamagedBlocks : public TablebaseTest {
 protected:
  void SetUp() override {
    TablebaseTest::SetUp();
    initBitboards();
    initAttackTables();
  }
  // Registers the directory with a cache of the test's own.
  void start(const std::string& dir) {
    tbForgetRegistration();
    ASSERT_EQ(tbRegisterTables(dir.c_str()), 3);
    buffer_.assign(64 * tbCacheEntryBytes(), 0);
    ASSERT_TRUE(tbInitCache(buffer_.data(), buffer_.size()));
  }

 private:
  std::vector<std::uint8_t> buffer_;
};

TEST_F(DamagedBlocks, AFlippedBitInAnyBlockIsNeverServedAsAValue) {
  struct Table {
    int id;
    PieceType type;
  } const tables[] = {{1, Pawn}, {2, Knight}, {3, Bishop}, {4, Rook}, {5, Queen}};

  // Every legal position's plain answer, filed under its block; a miss or an illegal-position entry
  // is no sample.
  start("TB");
  std::map<BlockKey, std::vector<Sample>> samples;
  for (const Table& t : tables)
    for (Color mover : {White, Black})
      for (int sk = 0; sk < 64; ++sk)
        for (int wk = 0; wk < 64; ++wk)
          for (int m = 0; m < 64; ++m) {
            if (sk == wk || m == sk || m == wk || (t.type == Pawn && (m < 8 || m >= 56))) continue;
            const Position p{sk, wk, m, mover};
            const Board b = boardOf(p, t.type);
            int score = 0;
            if (!probeTablebase(b, score, 0)) continue;
            const int side = mover == White ? 0 : 1;
            samples[{t.id, side, std::uint32_t(entryOf(b, t.id, side) >> 13)}].push_back({p, score});
          }

  ScratchDir dir;
  int damagedRuns = 0;
  for (const Table& t : tables)
    for (int side = 0; side < 2; ++side) {
      const std::string name = tbBaseFileName(t.id, side, 0);
      const Bytes file = compressed(readWhole("TB/" + name));
      const std::string path = dir.file(name + ".emd");
      writeFile(path, file);
      const std::vector<std::uint64_t> offsets = blockOffsets(path);
      ASSERT_GE(offsets.size(), 2u) << name;

      // About 40 positions of a block, spread over it, probed as the search probes.
      auto probeBlock = [&](std::uint32_t block, bool damaged) {
        const std::vector<Sample>& all = samples[{t.id, side, block}];
        ASSERT_FALSE(all.empty()) << name << " block " << block;
        const std::size_t step = std::max<std::size_t>(1, all.size() / 40);
        for (std::size_t i = 0; i < all.size(); i += step) {
          const Sample& s = all[i];
          int score = 123456;
          const int hit = probeTablebase(boardOf(s.at, t.type), score, 0);
          if (hit) {
            EXPECT_EQ(score, s.score) << name << " block " << block << " sample " << i << ": a wrong value";
          }
          if (damaged) {
            EXPECT_FALSE(hit) << name << " block " << block << ": the damage went unseen";
          } else {
            EXPECT_TRUE(hit) << name << " block " << block;
          }
        }
      };

      start(dir.path());
      for (std::uint32_t k = 0; k + 1 < offsets.size(); ++k) probeBlock(k, false);

      for (std::uint32_t k = 0; k + 1 < offsets.size(); ++k) {
        const std::uint64_t first = offsets[k], last = offsets[k + 1] - 1;
        for (std::uint64_t at : {first, (first + last) / 2, last}) {
          Bytes damaged = file;
          damaged[at] ^= std::uint8_t(1u << ((k + at) % 8));
          writeFile(path, damaged);
          start(dir.path());
          probeBlock(k, true);
          ++damagedRuns;
        }
      }
      std::remove(path.c_str());
    }
  EXPECT_GT(damagedRuns, 100);
}

TEST_F(DamagedBlocks, ABlockKeptPlainInTheFileIsCheckedToo) {
  // Bytes that do not compress are stored as they are; a flipped bit there would be served as it is.
  constexpr int Kqk = 5;
  std::mt19937 rng(5);
  Bytes plain(tbDescriptors[Kqk].length[0]);
  for (std::uint8_t& b : plain) b = std::uint8_t(rng());
  ScratchDir dir;
  const std::string path = dir.file("kqk.nbw.emd");
  Bytes file = compressed(plain);
  writeFile(path, file);
  const std::vector<std::uint64_t> offsets = blockOffsets(path);
  ASSERT_EQ(offsets.size(), 5u);
  ASSERT_EQ(offsets[2] - offsets[1], 8192u);  // block 1 is kept plain

  const std::uint64_t entry = 8192 + 300;
  file[offsets[1] + 300] ^= 0x04;
  writeFile(path, file);
  start(dir.path());
  EXPECT_EQ(tbReadEntry(Kqk, 0, entry), TbNoValue);
  for (std::uint64_t i = 8192; i < 2 * 8192; i += 97) EXPECT_EQ(tbReadEntry(Kqk, 0, i), TbNoValue) << i;
  EXPECT_FALSE(tbIsRegistered(Kqk, 0));  // a damaged file fails as a vanished one does

  file[offsets[1] + 300] ^= 0x04;
  writeFile(path, file);
  start(dir.path());
  for (std::uint64_t i = 0; i < plain.size(); i += 97) ASSERT_EQ(tbReadEntry(Kqk, 0, i), tbByteValue(std::int8_t(plain[i]))) << i;
}

}  // namespace
