// Helpers of the tablebase tests: table files and planted index functions.
#include "tests/tablebase/fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tablebase/checksum.h"
#include "tablebase/decoder.h"
#include "tablebase/registration.h"
#include "tools/tbcompress/tbcompress.h"

// The result depends on nothing but id, side and i, so a test can work out the expected byte of
// any entry without keeping the table. Id and side enter only x: outside the roughly one in 23
// positions that take a byte of x, all tables hold the same runs of 37 equal bytes, such as 0 for
// i = 0 to 36 and 1 from i = 37.
std::uint8_t patternByte(int id, int side, std::uint64_t i) {
  std::uint64_t x = i * 0x9E3779B97F4A7C15ull + std::uint64_t(id) * 1000003 + std::uint64_t(side) * 7919;
  x ^= x >> 29;
  // Runs of a few values, so compressed files have matches to code.
  return std::uint8_t((x >> 40) % 23 == 0 ? x >> 8 : (i / 37) % 5);
}

// Positions are absolute, so a slice equals the same stretch of the whole table.
Bytes patternBytes(int id, int side, std::uint64_t from, std::uint64_t count) {
  Bytes b(count);
  for (std::uint64_t k = 0; k < count; ++k) b[k] = patternByte(id, side, from + k);
  return b;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_TRUE(out.good()) << path;
}

void writeSparseFile(const std::string& path, std::uint64_t size,
                     const std::vector<std::pair<std::uint64_t, std::uint8_t>>& planted) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  // Growing the empty file leaves a hole that reads as zeros, so a table past 4 GB takes hardly
  // any disk space.
  ASSERT_EQ(::ftruncate(fd, off_t(size)), 0) << path;
  for (auto [at, byte] : planted) ASSERT_EQ(::pwrite(fd, &byte, 1, off_t(at)), 1);
  ::close(fd);
}

Bytes compressed(const Bytes& plain) {
  Bytes out;
  std::string error;
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(tbCompressBuffer(plain.data(), plain.size(), out, error)) << error;
  return out;
}

Bytes compressedWithBlockSize(const Bytes& plain, int log2BlockSize) {
  TbDirectory d;
  d.log2BlockSize = log2BlockSize;
  // Stored and plain size agree because the block goes in uncompressed.
  d.storedSizes = {std::uint32_t(plain.size())};
  d.lastPlainSize = std::uint32_t(plain.size());
  d.checksums = {blockChecksum(plain.data(), plain.size()), blockChecksum(plain.data(), plain.size())};
  std::vector<std::uint8_t> lengths(TbBlockSymbols, 0);
  // Two one-bit codes fill the code space exactly (1/2 + 1/2 = 1); length 0 leaves the other
  // symbols without a code.
  lengths[0] = lengths[1] = 1;
  TbBitWriter w;
  tbWriteCodeLengths(w, lengths.data(), TbBlockSymbols);
  d.codeLengthStream = w.finish();
  Bytes file = tbBuildDirectory(d);
  file.insert(file.end(), plain.begin(), plain.end());
  return file;
}

std::string writePatternTable(const ScratchDir& dir, int id, int side, bool compress) {
  const Bytes plain = patternBytes(id, side, 0, tbDescriptors[id].length[side]);
  std::string path = dir.file(tbBaseFileName(id, side, 0));
  if (compress) {
    path += ".emd";
    writeFile(path, compressed(plain));
  } else {
    writeFile(path, plain);
  }
  return path;
}

void TablebaseTest::SetUp() {
  tbForgetRegistration();
}

void TablebaseTest::TearDown() {
  tbForgetRegistration();
  // Last planted first, so a side planted twice gets its own function back.
  for (auto it = planted_.rbegin(); it != planted_.rend(); ++it)
    tbDescriptors[it->id].indexFunction[it->side] = it->original;
  planted_.clear();
}

void TablebaseTest::plantIndex(int id, int side, IndexFunction f) {
  IndexFunction& slot = tbDescriptors[id].indexFunction[side];
  planted_.push_back({id, side, slot});
  slot = f;
}

int tableId(const char* name) {
  // Ids start at 1, which leaves 0 free to mean not found.
  for (int id = 1; id <= TbTableCount; ++id)
    if (std::string(tbDescriptors[id].name) == name) return id;
  return 0;
}
