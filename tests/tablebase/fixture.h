// Helpers of the tablebase registration, cache and probe tests: scratch directories, table files of
// the right sizes written by the tests (plain, sparse or compressed), index functions planted in place
// of a table's own, and a clean registration state around each test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tablebase/descriptors.h"
#include "tests/scratchdir.h"

using Bytes = std::vector<std::uint8_t>;


// The byte the fixtures store at position i of a table side: varied, every value occurring.
std::uint8_t patternByte(int id, int side, std::uint64_t i);
// `count` pattern bytes from position `from`.
Bytes patternBytes(int id, int side, std::uint64_t from, std::uint64_t count);

void writeFile(const std::string& path, const Bytes& bytes);
// A file of `size` bytes, all holes, with the bytes planted at their positions.
void writeSparseFile(const std::string& path, std::uint64_t size,
                     const std::vector<std::pair<std::uint64_t, std::uint8_t>>& planted = {});
// The bytes compressed in the format of compressed table files.
Bytes compressed(const Bytes& plain);
// A compressed file that holds `plain` as one stored block of 2^log2BlockSize bytes at most.
Bytes compressedWithBlockSize(const Bytes& plain, int log2BlockSize);

// Table side `side` (whole, extent 0) with pattern bytes: the path of the file written.
std::string writePatternTable(const ScratchDir& dir, int id, int side, bool compress = false);

// Forgets every registration before and after each test, and gives planted index functions their
// own back afterwards.
class TablebaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // f in place of the side's own function for the test's lifetime.
  void plantIndex(int id, int side, IndexFunction f);

 private:
  struct Planted {
    int id, side;
    IndexFunction original;
  };
  std::vector<Planted> planted_;
};

// The id of a material name; 0 when there is no such table.
int tableId(const char* name);
// The value the pattern byte of an 8-bit table side stands for.
inline std::int32_t patternValue(int id, int side, std::uint64_t i) {
  const int b = std::int8_t(patternByte(id, side, i));
  return b == 0 ? 0 : b > 0 ? b + 32640 : b == -127 ? -32640 : b == -128 ? 32640 : b - 32640;
}
