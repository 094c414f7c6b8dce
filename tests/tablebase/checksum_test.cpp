// The block checksum: its fixed facts, and its relation to the common CRC-32 table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tablebase/checksum.h"

TEST(BlockChecksum, KnownValues) {
  EXPECT_EQ(blockChecksumTable()[0], 0x2D02EF8Du);
  EXPECT_EQ(blockChecksumTable()[255], 0u);
  EXPECT_EQ(blockChecksum("abc", 3), 0xCADBBEC2u);
  EXPECT_EQ(blockChecksum("", 0), 0u);
  EXPECT_EQ(blockChecksum(nullptr, 0), 0u);
}

TEST(BlockChecksum, EveryEntryIsTheCrc32EntryXorTheEntryOfZero) {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    EXPECT_EQ(blockChecksumTable()[i], crc ^ 0x2D02EF8Du) << i;
  }
}

TEST(BlockChecksum, RunsBytesInOrderFromZero) {
  // The value of a longer range continues from the value of its first part.
  const char* text = "The quick brown fox jumps over the lazy dog";
  size_t n = std::strlen(text);
  uint32_t value = 0;
  for (size_t i = 0; i < n; ++i)
    value = (value >> 8) ^ blockChecksumTable()[(value ^ uint8_t(text[i])) & 0xFF];
  EXPECT_EQ(blockChecksum(text, n), value);
  EXPECT_NE(blockChecksum(text, n), blockChecksum(text, n - 1));
}

TEST(BlockChecksum, EveryLengthAndAlignmentGivesTheValueOfOneStepPerByte) {
  // Long ranges go eight bytes at a time; they must agree with the byte steps above at every length
  // around the eight-byte grouping, from every start within a word, and over whole 8 KiB blocks.
  std::mt19937 rng(11);
  std::vector<uint8_t> bytes(8192 + 16);
  for (uint8_t& b : bytes) b = uint8_t(rng());
  auto bytewise = [](const uint8_t* p, size_t n) {
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) value = (value >> 8) ^ blockChecksumTable()[(value ^ p[i]) & 0xFF];
    return value;
  };
  for (size_t start = 0; start < 8; ++start) {
    for (size_t n = 0; n <= 40; ++n)
      ASSERT_EQ(blockChecksum(bytes.data() + start, n), bytewise(bytes.data() + start, n)) << start << " " << n;
    for (size_t n : {size_t(8191), size_t(8192), size_t(8193)})
      ASSERT_EQ(blockChecksum(bytes.data() + start, n), bytewise(bytes.data() + start, n)) << start << " " << n;
  }
  const std::vector<uint8_t> zeros(64, 0), ones(64, 0xFF);
  EXPECT_EQ(blockChecksum(zeros.data(), 64), bytewise(zeros.data(), 64));
  EXPECT_EQ(blockChecksum(ones.data(), 64), bytewise(ones.data(), 64));
}
