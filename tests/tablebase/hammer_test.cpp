// Sixteen threads read random entries of plain, compressed and symmetric tables through one small
// block cache and compare them with the bytes written; run under the thread sanitizer in CI.
#include <atomic>
#include <random>
#include <thread>

#include "tablebase/cache.h"
#include "tablebase/registration.h"
#include "tests/tablebase/fixture.h"

namespace {

constexpr int Knkn = 8, Kqkr = 19;
constexpr int Threads = TbDecodePoolSlots;

class Hammer : public TablebaseTest {
 protected:
  void SetUp() override {
    TablebaseTest::SetUp();
    writePatternTable(dir_, Kqkr, 0);
    writePatternTable(dir_, Kqkr, 1, true);
    writePatternTable(dir_, Knkn, 0, true);
    ASSERT_EQ(tbRegisterTables(dir_.path().c_str()), 4);
  }

  // Every thread reads `reads` random entries; returns the wrong values seen. With `tolerateNoValue`
  // an entry may also have no value (the cache is smaller than the readers).
  int run(std::uint32_t entries, int reads, bool tolerateNoValue) {
    buffer_.assign(entries * tbCacheEntryBytes(), 0);
    EXPECT_TRUE(tbInitCache(buffer_.data(), buffer_.size()));
    std::atomic<int> wrong{0}, noValue{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
      threads.emplace_back([&, t] {
        std::mt19937_64 random(std::uint64_t(t) * 977 + 1);
        for (int k = 0; k < reads; ++k) {
          const int which = int(random() % 3);
          const int id = which == 2 ? Knkn : Kqkr;
          const int side = which == 2 ? int(random() & 1) : which;  // knkn's side 1 reads side 0
          // Mostly a few hot blocks, sometimes anywhere, so hits and evictions both happen.
          const std::uint64_t length = tbDescriptors[id].length[side];
          const std::uint64_t span = random() % 4 ? std::min<std::uint64_t>(length, 6 * 8192) : length;
          const std::uint64_t i = random() % span;
          const TbValue v = tbReadEntry(id, side, i);
          if (v == TbNoValue && tolerateNoValue) {
            ++noValue;
            continue;
          }
          if (v != patternValue(id, which == 2 ? 0 : side, i)) ++wrong;
        }
      });
    for (auto& th : threads) th.join();
    return wrong.load();
  }

  ScratchDir dir_;
  std::vector<std::uint8_t> buffer_;
};

TEST_F(Hammer, SixteenThreadsReadWhatWasWritten) {
  EXPECT_EQ(run(Threads + 8, 2500, false), 0);
  EXPECT_TRUE(tbIsRegistered(Kqkr, 0));
  EXPECT_TRUE(tbIsRegistered(Kqkr, 1));
  EXPECT_TRUE(tbIsRegistered(Knkn, 1));
}

TEST_F(Hammer, FewerEntriesThanReadersGiveNoValueButNeverAWrongOne) {
  EXPECT_EQ(run(2, 800, true), 0);
  EXPECT_TRUE(tbIsRegistered(Kqkr, 1));
}

}  // namespace
