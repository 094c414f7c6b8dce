// A five-man table, king and two bishops against king and knight, solved here, written plain and
// compressed through the production index functions, and read back: every position through the
// generator's reader; a large sample through the engine's own registration, block cache and probe,
// with either colour on either side; sampled positions (the longest wins among them) worth exactly
// their best move probed one ply deeper; and sampled short wins against stockfish's mate search.
// Slow (the solve takes minutes): labelled so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/tables.h"
#include "tablebase/indextables.h"
#include "tablebase/registration.h"
#include "tablebase/tablebase.h"
#include "tests/tablebase/boards.h"
#include "tests/tools/reader.h"
#include "tests/tools/stockfish.h"
#include "tools/tbgen/store.h"
#include "tools/tbgen/tbfiles.h"

namespace {

using namespace tbgen;

constexpr const char* Five = "kbbkn";
// What its captures lead to: registered beside it, so every move can be probed.
const char* const Captures[] = {"kbbk", "kbkn"};

uint64_t rng = 0x2545F4914F6CDD1Dull;
uint64_t nextRandom() {
  rng = rng * 6364136223846793005ull + 1442695040888963407ull;
  return rng >> 17;
}

// The score of a code for the side to move at the root: mate counted in plies from here.
int scoreOf(Code c) {
  if (c == 0) return 0;
  const int plies = c - 1;
  return codeIsWin(c) ? 10000 - plies : plies - 10000;
}

class FiveMen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initBitboards();
    initAttackTables();
    SolveOptions o;
    o.threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    store_ = new TableStore(o);
    std::string error;
    table_ = store_->get(Five, &error);
    ASSERT_NE(table_, nullptr) << error;
    dir_ = new tbtest::ScratchDir;
    for (bool packed : {false, true}) {
      const std::string dir = where(packed);
      std::filesystem::create_directories(dir);
      for (const char* name : {Five, Captures[0], Captures[1]}) {
        WriteReport report;
        ASSERT_TRUE(writeTable(*store_->get(name, &error), dir, packed, o.threads, &report, &error)) << error;
        EXPECT_EQ(report.entries.unstorable + report.entries.fixed + report.entries.fixedWrong, 0u) << name;
      }
    }
  }
  static void TearDownTestSuite() {
    tbForgetRegistration();
    delete dir_;
    delete store_;
  }
  void TearDown() override { tbForgetRegistration(); }

  static std::string where(bool packed) { return *dir_ / (packed ? "packed" : "plain"); }
  static void registerTables(bool packed) {
    tbForgetRegistration();
    ASSERT_EQ(initTablebases(where(packed).c_str(), 16384), 5);
  }

  // A random legal position of the table: plain index and side to move.
  static void sample(uint64_t& index, int& side) {
    int sq[6];
    do {
      index = nextRandom() % table_->positions;
      side = int(nextRandom() & 1);
      plainSquares(index, sq, table_->material.size());
    } while (!isLegal(table_->material, sq, side));
  }

  static Board boardOf(uint64_t index, int side, bool swap) {
    int sq[6];
    plainSquares(index, sq, table_->material.size());
    Board b;
    EXPECT_TRUE(parseFen(b, tbtest::fen(table_->material, sq, side, -1, swap).c_str()));
    return b;
  }

  // The engine probes the sampled positions, half of them with the colours exchanged, as the
  // solver has them.
  static void expectProbesAgree(int samples) {
    int wrong = 0;
    for (int i = 0; i < samples; ++i) {
      uint64_t index;
      int side;
      sample(index, side);
      const bool swap = i & 1;
      const Board b = boardOf(index, side, swap);
      int score = 99999;
      const int hit = probeTablebase(b, score, 0);
      const int expected = scoreOf(table_->code(side, index));
      if ((!hit || score != expected) && ++wrong <= 5) {
        int sq[6];
        plainSquares(index, sq, table_->material.size());
        ADD_FAILURE() << tbtest::fen(table_->material, sq, side, -1, swap) << ": probe " << hit << "/" << score
                      << ", solver " << expected;
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  // The checks, run one after the other on the one solve.
  static void everyPositionReadsBack();
  static void probesGiveTheSolversValues();
  static void everyPositionIsWorthItsBestMove();
  static void shortWinsAreStockfishsMates();

  static TableStore* store_;
  static const Table* table_;
  static tbtest::ScratchDir* dir_;
};

TableStore* FiveMen::store_ = nullptr;
const Table* FiveMen::table_ = nullptr;
tbtest::ScratchDir* FiveMen::dir_ = nullptr;

void FiveMen::everyPositionReadsBack() {
  for (bool packed : {false, true}) {
    Table back;
    std::string error;
    ASSERT_TRUE(readTable(table_->material, where(packed), store_->options().threads, back, &error)) << error;
    for (int side = 0; side < 2; ++side)
      EXPECT_TRUE(back.codes[side] == table_->codes[side]) << (packed ? "compressed" : "plain") << " side " << side;
  }
}

void FiveMen::probesGiveTheSolversValues() {
  registerTables(false);
  expectProbesAgree(2000000);
  registerTables(true);
  expectProbesAgree(500000);
}

void FiveMen::everyPositionIsWorthItsBestMove() {
  registerTables(false);
  // The longest win of each side first, then random positions.
  std::vector<std::pair<uint64_t, int>> positions;
  for (int side = 0; side < 2; ++side) {
    const auto& codes = table_->codes[side];
    Code longest = 0;
    uint64_t at = 0;
    for (uint64_t i = 0; i < codes.size(); ++i)
      if (codeIsWin(codes[i]) && codes[i] > longest) {
        longest = codes[i];
        at = i;
      }
    ASSERT_NE(longest, 0) << "side " << side << " wins somewhere";
    positions.push_back({at, side});
  }
  for (int i = 0; i < 100000; ++i) {
    uint64_t index;
    int side;
    sample(index, side);
    positions.push_back({index, side});
  }
  int wrong = 0;
  for (size_t i = 0; i < positions.size(); ++i) {
    const auto [index, side] = positions[i];
    const bool swap = i & 1;
    Board b = boardOf(index, side, swap);
    int probed = 99999;
    const int hit = probeTablebase(b, probed, 0);
    bool ok = true;
    const int expected = tbtest::fromMoves(b, ok);
    if ((!hit || !ok || probed != expected) && ++wrong <= 5) {
      int sq[6];
      plainSquares(index, sq, table_->material.size());
      ADD_FAILURE() << tbtest::fen(table_->material, sq, side, -1, swap) << ": probe " << hit << "/" << probed
                    << ", its moves " << ok << "/" << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Asked for a mate within the table's distance, stockfish must find one of exactly that distance.
void FiveMen::shortWinsAreStockfishsMates() {
  tbtest::StockfishOracle sf;
  std::string why;
  if (!sf.start(why)) {
    std::printf("stockfish's mates left out: %s\n", why.c_str());
    return;
  }
  const tbgen::Material& m = table_->material;
  for (int side = 0; side < 2; ++side) {
    const auto& codes = table_->codes[side];
    for (int found = 0; found < (side == 0 ? 8 : 2); ++found) {
      // Wins of 2 to 4 moves for the bishops (longer ones take stockfish long); the knight's side
      // wins rarely, and only by a mate in one, so positions are looked for from a random place on.
      const int least = side == 0 ? 2 + found % 3 : 1;
      bool any = false;
      for (uint64_t i = nextRandom() % codes.size(), n = 0; n < codes.size() && !any; ++n, i = (i + 1) % codes.size()) {
        const Code c = codes[i];
        int sq[6];
        plainSquares(i, sq, m.size());
        if (!codeIsWin(c) || codeMoves(c) < least || codeMoves(c) > 4 || !isLegal(m, sq, side)) continue;
        const std::string position = tbtest::fen(m, sq, side, -1, found & 1);
        EXPECT_EQ(sf.mate(position, codeMoves(c)), codeMoves(c)) << position;
        any = true;
      }
      EXPECT_TRUE(any) << "side " << side;
    }
  }
}

// One test, so that the table is solved once however the tests are run.
TEST_F(FiveMen, KbbknThroughTheEnginesProbe) {
  {
    SCOPED_TRACE("every position read back by the generator");
    everyPositionReadsBack();
  }
  {
    SCOPED_TRACE("sampled positions through the engine");
    probesGiveTheSolversValues();
  }
  {
    SCOPED_TRACE("sampled positions against their moves");
    everyPositionIsWorthItsBestMove();
  }
  {
    SCOPED_TRACE("short wins against stockfish");
    shortWinsAreStockfishsMates();
  }
}

// King and two pawns against king and pawn, Black to move, holds seven losses in 127 moves, which
// no byte holds: the engine's reader gives those entries itself. A table with such losses at the
// positions of those entries, one more elsewhere and draws all around, written as the generator
// writes it and probed through the engine: the fixed entries are exact, the other loss reads as no
// value (the probe misses and the search goes on), the draws are draws. A fixed entry solved as
// anything else is counted, since the engine would read it wrong.
TEST(FixedEntries, KppkpLossesInOneHundredAndTwentySevenMoves) {
  initBitboards();
  initAttackTables();
  tbInitIndexTables();
  const TbDescriptor* d = descriptorOf("kppkp");
  ASSERT_NE(d, nullptr);
  Table t;
  ASSERT_TRUE(parseMaterial("kppkp", t.material));
  const tbgen::Material& m = t.material;
  t.positions = uint64_t(1) << 30;
  t.codes[1].assign(t.positions, 0);
  auto indexOf = [&](const int* sq) {
    SquareList white{}, black{};
    white[TbKingSlot] = sq[0];
    black[TbKingSlot] = sq[1];
    white[0] = std::min(sq[2] ^ 56, sq[3] ^ 56) ^ 56;  // pawns of a side by board square, a8 first
    white[1] = std::max(sq[2] ^ 56, sq[3] ^ 56) ^ 56;
    black[0] = sq[4];
    return d->indexFunction[1](white, black, TbNoSquare, 0);
  };
  // The positions of each fixed entry, of another entry (Ke1 Pa2 Pb2 ke8 pc7) and of a third
  // (Kd1 Pa2 Pb2 ke8 pc7).
  const int otherSquares[5] = {4, 60, 8, 9, 50}, drawSquares[5] = {3, 60, 8, 9, 50};
  const uint64_t otherIndex = indexOf(otherSquares), drawIndex = indexOf(drawSquares);
  std::vector<uint64_t> fixedAt, otherAt;
  std::mutex mutex;
  parallelFor(8, t.positions, 1 << 16, [&](uint64_t lo, uint64_t hi) {
    int sq[6];
    for (uint64_t i = lo; i < hi; ++i) {
      plainSquares(i, sq, 5);
      if (!isLegal(m, sq, 1)) continue;
      const uint64_t index = indexOf(sq);
      if (fixedEntryValue(*d, 1, index) == NoValue && index != otherIndex) continue;
      std::lock_guard<std::mutex> lock(mutex);
      (index == otherIndex ? otherAt : fixedAt).push_back(i);
    }
  });
  ASSERT_EQ(fixedAt.size(), 28u) << "each fixed entry is four positions: two pawns swapped, the board mirrored";
  ASSERT_FALSE(otherAt.empty());
  ASSERT_TRUE(fixedEntryValue(*d, 1, drawIndex) == NoValue && drawIndex != otherIndex);
  const Code lossIn127 = 255;
  for (uint64_t i : fixedAt) t.codes[1][i] = lossIn127;
  for (uint64_t i : otherAt) t.codes[1][i] = lossIn127;

  std::vector<uint8_t> bytes;
  EntryCounts counts;
  std::string error;
  ASSERT_TRUE(tableBytes(t, *d, 1, 8, bytes, &counts, &error)) << error;
  EXPECT_EQ(counts.fixed, 7u);
  EXPECT_EQ(counts.unstorable, 1u);
  EXPECT_EQ(counts.fixedWrong, 0u);

  tbtest::ScratchDir dir;
  {
    std::ofstream out(dir / "kppkp.nbb", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  tbForgetRegistration();
  ASSERT_EQ(initTablebases(dir.path().c_str(), 1024), 5);
  auto probe = [&](uint64_t i, int& score) {
    int sq[6];
    plainSquares(i, sq, 5);
    Board b;
    EXPECT_TRUE(parseFen(b, tbtest::fen(m, sq, 1, -1).c_str()));
    score = 99999;
    return probeTablebase(b, score, 0);
  };
  int score;
  for (uint64_t i : fixedAt) {
    ASSERT_EQ(probe(i, score), 1) << i;
    EXPECT_EQ(score, 254 - 10000) << "mated in 254 plies";
  }
  EXPECT_EQ(probe(otherAt[0], score), 0);
  ASSERT_EQ(probe(plainIndex(drawSquares, 5), score), 1);
  EXPECT_EQ(score, 0);
  tbForgetRegistration();

  // A draw at one fixed entry (its four positions).
  int sq0[6], sq[6];
  plainSquares(fixedAt[0], sq0, 5);
  for (uint64_t i : fixedAt) {
    plainSquares(i, sq, 5);
    if (indexOf(sq) == indexOf(sq0)) t.codes[1][i] = 0;
  }
  ASSERT_TRUE(tableBytes(t, *d, 1, 8, bytes, &counts, &error)) << error;
  EXPECT_EQ(counts.fixedWrong, 1u);
}

}  // namespace
