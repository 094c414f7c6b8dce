// Round trips through the compressor and the decoder: the decoded bytes are the input, for inputs
// that drive every part of the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/tablebase/helpers.h"

namespace {

constexpr uint32_t Primes[24] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89};

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// A table-like pattern: values by square distances with rare exceptions.
Bytes tableLike(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    int a = int(i & 63), k = int((i >> 6) & 63);
    int d = std::max(std::abs((a & 7) - (k & 7)), std::abs((a >> 3) - (k >> 3)));
    b[i] = a == k ? 0 : uint8_t(d * 3 + int(i >> 12) % 5);
    if (rng() % 200 == 0) b[i] = uint8_t(rng());
  }
  return b;
}

// For each prime p: p fresh bytes, then the same p bytes three more times.
Bytes periods(int rounds, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  for (int r = 0; r < rounds; ++r)
    for (uint32_t p : Primes) {
      for (uint32_t i = 0; i < p; ++i) b.push_back(uint8_t(rng()));
      for (uint32_t i = 0; i < 3 * p; ++i) b.push_back(b[b.size() - p]);
    }
  return b;
}

// Repeats of every length at the length-code boundaries, each from 500 bytes back and ended by a byte
// that breaks the repeat.
Bytes boundaryRepeats() {
  Bytes b = randomBytes(500, 21);
  for (uint32_t length : {1u, 2u, 4u, 5u, 15u, 16u, 17u, 18u, 21u, 22u, 29u, 30u, 45u, 46u, 77u, 78u, 141u, 142u, 269u,
                          270u, 525u, 526u, 1037u, 1038u, 2061u, 2062u, 4109u, 4110u}) {
    for (uint32_t i = 0; i < length; ++i) b.push_back(b[b.size() - 500]);
    b.push_back(uint8_t(b[b.size() - 500] ^ 0x55));
  }
  return b;
}

// Literals whose counts grow like the Fibonacci numbers, shuffled: the Huffman code gets deep.
Bytes skewed() {
  std::vector<uint64_t> count = {1, 1};
  while (count.size() < 22) count.push_back(count[count.size() - 1] + count[count.size() - 2]);
  Bytes b;
  for (size_t v = 0; v < count.size(); ++v) b.insert(b.end(), size_t(count[v]), uint8_t(v * 11));
  std::shuffle(b.begin(), b.end(), std::mt19937(5));
  return b;
}

Bytes runs(uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < 60000) {
    uint8_t v = uint8_t(rng() % 4);
    size_t n = 1 + rng() % (rng() % 4 == 0 ? 20000 : 40);
    b.insert(b.end(), n, v);
  }
  return b;
}

Bytes withRunAcrossBlocks() {
  Bytes b = randomBytes(3 * 8192 + 77, 31);
  std::fill(b.begin() + 8000, b.begin() + 8500, 0);                 // a run across the first block end
  for (size_t i = 16000; i < 17000; ++i) b[i] = b[i - 64];         // a repeat across the second
  return b;
}

Bytes nineEqual() {
  Bytes b;
  std::mt19937 rng(41);
  for (int i = 0; i < 2000; ++i) {
    b.push_back(uint8_t(rng()));
    b.insert(b.end(), 8, b.back());  // distance 1, length 8
  }
  return b;
}

Bytes compress(const Bytes& plain, TbCompressStats& stats, const TbCompressOptions& options = {}) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(tbCompressBuffer(plain.data(), plain.size(), out, error, options, &stats)) << error;
  return out;
}

}  // namespace

TEST(RoundTrip, InputsComeBackByteForByte) {
  Bytes mixed = tableLike(5 * 8192, 1);
  Bytes noise = randomBytes(8192, 2);
  std::copy(noise.begin(), noise.end(), mixed.begin() + 2 * 8192);
  const struct {
    const char* name;
    Bytes plain;
  } cases[] = {
      {"random data", randomBytes(5 * 8192 + 100, 3)},
      {"table-like data", tableLike(200000, 4)},
      {"table-like data with a random block", mixed},
      {"long runs", runs(5)},
      {"runs and repeats across block ends", withRunAcrossBlocks()},
      {"distance 1 with length 8", nineEqual()},
      {"repeats at every length-code boundary", boundaryRepeats()},
      {"skewed literal frequencies", skewed()},
      {"one byte", Bytes{42}},
      {"two bytes", Bytes{42, 43}},
      {"one byte short of a block", tableLike(8191, 6)},
      {"one byte past a block", tableLike(8193, 7)},
      {"whole blocks", tableLike(4 * 8192, 8)},
      {"all zeros", Bytes(100000, 0)},
  };
  for (const auto& c : cases) {
    TbCompressStats stats;
    Bytes file = compress(c.plain, stats);
    Decoded got = decodeFile(file, 1);
    EXPECT_EQ(got.code, 0) << c.name;
    EXPECT_TRUE(got.plain == c.plain) << c.name;
    EXPECT_EQ(stats.fileBytes, file.size()) << c.name;
    EXPECT_EQ(stats.blocks, (c.plain.size() + 8191) / 8192) << c.name;
  }
}

TEST(RoundTrip, StatisticsShowThePartsUsed) {
  TbCompressStats stats;
  compress(randomBytes(3 * 8192, 9), stats);
  EXPECT_GE(stats.plainBlocks, 1u);  // random bytes hardly ever pay
  EXPECT_GT(stats.fileBytes, stats.plainBytes);

  compress(tableLike(100000, 10), stats);
  EXPECT_EQ(stats.plainBlocks, 0u);
  EXPECT_LT(stats.fileBytes, stats.plainBytes / 4);

  Bytes mixed = tableLike(3 * 8192, 11);
  Bytes noise = randomBytes(8192, 12);
  std::copy(noise.begin(), noise.end(), mixed.begin() + 8192);
  compress(mixed, stats);
  EXPECT_EQ(stats.plainBlocks, 1u);

  // Codes deeper than the 13-bit direct table.
  compress(skewed(), stats);
  EXPECT_GT(stats.maxCodeLength, 13);

  // Each of the 24 slots, given distances that are no multiples of each other.
  TbCompressOptions options;
  options.distances.assign(Primes, Primes + 24);
  Bytes p = periods(6, 13);
  Bytes file = compress(p, stats, options);
  for (size_t s = 0; s < 24; ++s) EXPECT_GT(stats.slotMatches[s], 0u) << "slot " << s;
  EXPECT_TRUE(decodeFile(file, 1).plain == p);

  // Chosen from the data: the periods show up among the distances.
  compress(p, stats);
  for (uint32_t prime : {7u, 89u})
    EXPECT_NE(std::find(stats.distances.begin(), stats.distances.end(), prime), stats.distances.end()) << prime;
}

TEST(RoundTrip, DecodingInPartsMatchesTheWholeBlock) {
  Bytes plain = tableLike(6 * 8192, 14);
  TbCompressStats stats;
  Bytes file = compress(plain, stats);
  OpenedFile o(file);
  ASSERT_EQ(o.code, 0);
  DecodeBlock* block = nullptr;
  ASSERT_EQ(decodeBlockAlloc(&block), 0);
  Bytes area(8192 + 36);
  std::mt19937 rng(15);
  for (int k = 0; k < o.decoder->blockCount; ++k) {
    ASSERT_EQ(decodeBlockInit(block, area.data()), 0);
    ASSERT_EQ(decodeBlockLoad(block, *o.decoder, o.handle, k), 0);
    int count = 0;
    while (count < block->plainSize) {
      count = std::min(block->plainSize, count + 1 + int(rng() % 700));
      ASSERT_EQ(decodeBlockExpand(block, *o.decoder, count, 0), 0);
    }
    EXPECT_TRUE(std::equal(area.begin(), area.begin() + 8192, plain.begin() + k * 8192)) << k;
  }
  decodeBlockFree(block);
}

TEST(RoundTrip, FilesThroughTheFileInterface) {
  Bytes plain = tableLike(300000, 16);
  TempFile in(plain);
  std::string packed = in.path() + ".emd", unpacked = in.path() + ".back";
  std::string error;
  TbCompressStats stats;
  ASSERT_TRUE(tbCompressFile(in.path(), packed, error, {}, &stats)) << error;
  Bytes fromMemory, file = readWholeFile(packed);
  ASSERT_TRUE(tbCompressBuffer(plain.data(), plain.size(), fromMemory, error)) << error;
  EXPECT_TRUE(file == fromMemory);
  uint32_t blocks = 0;
  uint64_t bytes = 0;
  ASSERT_TRUE(tbDecompressFile(packed, unpacked, error, &blocks, &bytes)) << error;
  EXPECT_EQ(blocks, stats.blocks);
  EXPECT_EQ(bytes, plain.size());
  EXPECT_TRUE(readWholeFile(unpacked) == plain);

  // A damaged block is reported with its number, and no output is left.
  file[file.size() - 100] ^= 1;
  TempFile broken(file);
  std::string out = broken.path() + ".back";
  EXPECT_FALSE(tbDecompressFile(broken.path(), out, error));
  EXPECT_NE(error.find("block 36"), std::string::npos) << error;
  EXPECT_NE(error.find("(file broken)"), std::string::npos) << error;
  EXPECT_FALSE(fileExists(out));

  // Packing or unpacking a file onto itself is refused before the input is touched.
  EXPECT_FALSE(tbCompressFile(in.path(), in.path(), error));
  EXPECT_NE(error.find("the same file"), std::string::npos) << error;
  EXPECT_FALSE(tbDecompressFile(packed, packed, error));
  EXPECT_TRUE(readWholeFile(in.path()) == plain);
  EXPECT_EQ(readWholeFile(packed).size(), fromMemory.size());

  TempFile empty(Bytes{});
  EXPECT_FALSE(tbCompressFile(empty.path(), packed, error));
  EXPECT_NE(error.find("empty"), std::string::npos) << error;
  TbCompressOptions bad;
  bad.distances.assign(24, 8192);
  EXPECT_FALSE(tbCompressBuffer(plain.data(), plain.size(), fromMemory, error, bad));
}
