// Tablebase block cache: values of stored bytes and 16-bit entries, the fixed entries, blocks that
// evict each other, short and vanished files, too many open files, and positions past 4 GB.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "tablebase/cache.h"
#include "tablebase/registration.h"
#include "tests/tablebase/fixture.h"

namespace {

constexpr int Krk = 4, Kqk = 5, Kqkr = 19, Kppkp = 36, Krbkrn = 188;

class Cache : public TablebaseTest {
 protected:
  // Registers the directory and sets up a cache of `entries` entries on a buffer of the test's own.
  void start(const ScratchDir& dir, std::uint32_t entries = 64) {
    ASSERT_GT(tbRegisterTables(dir.path().c_str()), 0);
    buffer_.assign(entries * tbCacheEntryBytes(), 0);
    ASSERT_TRUE(tbInitCache(buffer_.data(), buffer_.size()));
    ASSERT_EQ(tbCacheEntryCount(), entries);
  }

 private:
  std::vector<std::uint8_t> buffer_;
};

TEST_F(Cache, StoredBytesBecomeValuesAndNothingPastTheLengthIsRead) {
  ScratchDir dir;
  Bytes table = patternBytes(Kqk, 0, 0, tbDescriptors[Kqk].length[0]);
  const std::pair<std::int8_t, std::int32_t> cases[] = {{127, 32767},     {-128, 32640}, {-127, -32640},
                                                        {1, 32641},       {-1, -32641},  {0, 0},
                                                        {126, 32766},     {-126, -32766}};
  for (std::size_t i = 0; i < std::size(cases); ++i) table[8192 + i] = std::uint8_t(cases[i].first);
  writeFile(dir.file("kqk.nbw"), table);
  start(dir);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(tbReadEntry(Kqk, 0, 8192 + i), cases[i].second);
  const std::uint64_t last = tbDescriptors[Kqk].length[0] - 1;
  EXPECT_EQ(tbReadEntry(Kqk, 0, last), patternValue(Kqk, 0, last));
  EXPECT_EQ(tbReadEntry(Kqk, 0, last + 1), TbNoValue);
  EXPECT_EQ(tbReadEntry(Kqk, 0, ~std::uint64_t(0)), TbNoValue);
  EXPECT_EQ(tbReadEntry(Kqk, 1, 0), TbNoValue);  // side not registered
  EXPECT_TRUE(tbIsRegistered(Kqk, 0));
}

TEST_F(Cache, OneEntryServesTwoBlocksThatEvictEachOther) {
  ScratchDir dir;
  writePatternTable(dir, Kqkr, 0);
  start(dir, 1);
  for (int round = 0; round < 5; ++round)
    for (std::uint64_t i : {std::uint64_t(5), std::uint64_t(8192 + 7), std::uint64_t(8191)})
      ASSERT_EQ(tbReadEntry(Kqkr, 0, i), patternValue(Kqkr, 0, i)) << round << " " << i;
}

TEST_F(Cache, WideEntriesAndShortBlocks) {
  const int id = tableId("krnknn");
  ASSERT_TRUE(tbDescriptors[id].flags & TbWideEntries);
  ASSERT_FALSE(tbDescriptors[id].flags & TbExtents);
  ScratchDir dir;
  // Three whole blocks and a short fourth one ending inside an entry.
  const Bytes bytes = patternBytes(id, 0, 0, 3 * 8192 + 101);
  writeFile(dir.file(tbBaseFileName(id, 0, 0)), bytes);
  start(dir);
  auto expected = [&](std::uint64_t i) { return std::int8_t(bytes[2 * i + 1]) * 256 + bytes[2 * i]; };
  for (std::uint64_t i : {0, 1, 4095, 4096, 8191, 12287, 12288, 12337})
    EXPECT_EQ(tbReadEntry(id, 0, i), expected(i)) << i;
  // Entry 12338 lacks its high byte; the block after it is not in the file at all.
  EXPECT_EQ(tbReadEntry(id, 0, 12338), TbNoValue);
  EXPECT_EQ(tbReadEntry(id, 0, 12339), TbNoValue);
  EXPECT_EQ(tbReadEntry(id, 0, 20000), TbNoValue);
  EXPECT_TRUE(tbIsRegistered(id, 0));  // a short file is no failure of the file
}

TEST_F(Cache, AFileTruncatedOrRemovedAfterRegistration) {
  ScratchDir dir;
  const std::string kqk = writePatternTable(dir, Kqk, 1);
  const std::string krk = writePatternTable(dir, Krk, 0);
  start(dir);
  // Cut inside block 2: its bytes past the cut, and all of block 3, have no value; nothing of an
  // earlier block shows through.
  EXPECT_EQ(tbReadEntry(Kqk, 1, 100), patternValue(Kqk, 1, 100));
  std::filesystem::resize_file(kqk, 20000);
  EXPECT_EQ(tbReadEntry(Kqk, 1, 19999), patternValue(Kqk, 1, 19999));
  EXPECT_EQ(tbReadEntry(Kqk, 1, 20000), TbNoValue);
  EXPECT_EQ(tbReadEntry(Kqk, 1, 25000), TbNoValue);
  EXPECT_TRUE(tbIsRegistered(Kqk, 1));

  // A file gone before its first read disables its side for good.
  std::filesystem::remove(krk);
  EXPECT_EQ(tbReadEntry(Krk, 0, 10), TbNoValue);
  EXPECT_FALSE(tbIsRegistered(Krk, 0));
  writePatternTable(dir, Krk, 0);
  EXPECT_EQ(tbReadEntry(Krk, 0, 10), TbNoValue);
}

TEST_F(Cache, FixedEntriesOfKppkpNeedNoFile) {
  ScratchDir dir;
  const std::uint64_t fixed = 56'802'428;
  writeSparseFile(dir.file("kppkp.nbw"), tbDescriptors[Kppkp].length[0], {{fixed, 5}});
  writeSparseFile(dir.file("kppkp.nbb"), tbDescriptors[Kppkp].length[1], {{fixed, 5}, {fixed + 1, 6}});
  start(dir);
  std::filesystem::remove(dir.file("kppkp.nbb"));
  for (std::uint64_t i : {56'802'428, 56'811'076, 56'849'992, 56'858'640, 59'592'489, 67'775'659, 71'071'628})
    EXPECT_EQ(tbReadEntry(Kppkp, 1, i), -32639) << i;
  EXPECT_TRUE(tbIsRegistered(Kppkp, 1));
  EXPECT_EQ(tbReadEntry(Kppkp, 0, fixed), tbByteValue(5));
}

TEST_F(Cache, PlainFilesPastFourGigabytesAreReadAtTheirFullPosition) {
  const std::uint64_t length = tbDescriptors[Krbkrn].length[0];
  ASSERT_GT(length, std::uint64_t(1) << 32);
  ASSERT_FALSE(tbDescriptors[Krbkrn].flags & TbExtents);
  ScratchDir dir;
  const std::uint64_t high = (std::uint64_t(1) << 32) + 12345;
  writeSparseFile(dir.file("krbkrn.nbw"), length, {{high, 7}, {length - 1, 0xFD}, {(std::uint64_t(1) << 32) - 1, 9}});
  start(dir);
  EXPECT_EQ(tbReadEntry(Krbkrn, 0, high), tbByteValue(7));
  EXPECT_EQ(tbReadEntry(Krbkrn, 0, 12345), 0);
  EXPECT_EQ(tbReadEntry(Krbkrn, 0, length - 1), tbByteValue(-3));
  EXPECT_EQ(tbReadEntry(Krbkrn, 0, (std::uint64_t(1) << 32) - 1), tbByteValue(9));
}

// In a child with a lowered limit of open files: the exit code names the first check that failed.
void readWithFewFiles(int kqk, int krk) {
  auto check = [](bool ok, int code) {
    if (!ok) std::exit(code);
  };
  check(tbReadEntry(kqk, 0, 10) == patternValue(kqk, 0, 10), 10);  // kqk's file is open now
  const int lowest = ::dup(0);
  ::close(lowest);
  rlimit was;
  getrlimit(RLIMIT_NOFILE, &was);
  rlimit few = was;
  few.rlim_cur = rlim_t(lowest);  // no descriptor beyond those now open
  check(setrlimit(RLIMIT_NOFILE, &few) == 0, 11);
  // Every open now fails until the cache closes its files: then it opens again.
  check(tbReadEntry(krk, 0, 20) == patternValue(krk, 0, 20), 12);
  check(tbReadEntry(kqk, 0, 9000) == patternValue(kqk, 0, 9000), 13);
  check(tbReadEntry(krk, 0, 9000) == patternValue(krk, 0, 9000), 14);
  // Even with all of them closed there is no room: no value, but the table stays registered.
  check(setrlimit(RLIMIT_NOFILE, &was) == 0, 15);
  tbCloseFiles();
  const int free = ::dup(0);
  ::close(free);
  few.rlim_cur = rlim_t(free);
  check(setrlimit(RLIMIT_NOFILE, &few) == 0, 15);
  check(tbReadEntry(kqk, 0, 17000) == TbNoValue, 16);
  check(tbIsRegistered(kqk, 0), 17);
  check(setrlimit(RLIMIT_NOFILE, &was) == 0, 18);
  check(tbReadEntry(kqk, 0, 17000) == patternValue(kqk, 0, 17000), 19);
  std::exit(0);
}

TEST_F(Cache, TooManyOpenFilesClosesTheTablesAndKeepsThemRegistered) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  writePatternTable(dir, Kqk, 0);
  writePatternTable(dir, Krk, 0);
  start(dir);
  EXPECT_EXIT(readWithFewFiles(Kqk, Krk), ::testing::ExitedWithCode(0), "");
}

}  // namespace
