// Decoding tables and code-length lists: which lengths form a code, reading symbols through the
// direct table and the tree, and the coded lists as the writer makes them.
#include <gtest/gtest.h>

#include <random>

#include "tests/tablebase/helpers.h"

namespace {

std::vector<int16_t> tableFor(size_t count, int width) { return std::vector<int16_t>((size_t(1) << width) + 2 * count); }

int build(const std::vector<uint8_t>& lengths, int width = 8) {
  auto table = tableFor(lengths.size(), width);
  return buildDecodeTable(table.data(), lengths.data(), int(lengths.size()), width);
}

// Writes symbols with the writer's canonical code and reads them back through the table.
void expectSymbolsRoundTrip(const std::vector<uint8_t>& lengths, int width, const std::vector<int>& symbols) {
  auto table = tableFor(lengths.size(), width);
  ASSERT_EQ(buildDecodeTable(table.data(), lengths.data(), int(lengths.size()), width), 0);
  TbCode code = tbMakeCode(lengths);
  TbBitWriter w;
  for (int s : symbols) ASSERT_TRUE(w.putSymbol(code, s));
  w.put(0x2D5, 10);  // a marker behind the symbols
  uint64_t bits = w.bitCount();
  Bytes stream = w.finish();
  BitReader r;
  bitReaderStart(r, stream.data(), uint32_t(stream.size()));
  for (size_t i = 0; i < symbols.size(); ++i) ASSERT_EQ(readSymbol(r, table.data(), width), symbols[i]) << i;
  EXPECT_EQ(bitReaderTake(r, 10), 0x2D5u);
  EXPECT_FALSE(bitReaderOverrun(r));
  (void)bits;
}

}  // namespace

TEST(DecodeTable, WhichLengthsFormACode) {
  struct Case {
    std::vector<uint8_t> lengths;
    int code;
  } cases[] = {
      {{1, 2, 2}, 0},
      {{2, 1, 0, 2}, 0},
      {{1, 2}, TbErrCodeOdd},                    // incomplete
      {{1, 1, 2}, TbErrCodeOdd},                 // over-full
      {{1, 1, 1, 1}, TbErrCodeNotComplete},      // over-full with even counts
      {{2, 2, 2}, TbErrCodeOdd},                 // incomplete
      {{0, 2, 0}, TbErrSingleNotOne},            // one used symbol must have length 1
      {{0, 0, 1}, 0},
      {{0, 0, 0}, 0},                            // no symbol used at all
      {{1, 32}, TbErrLengthAbove31},
      {{31, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7,
        6, 5, 4, 3, 2, 1},
       0},
  };
  for (const Case& c : cases) {
    std::string text;
    for (uint8_t l : c.lengths) text += std::to_string(l) + " ";
    EXPECT_EQ(build(c.lengths), c.code) << text;
    EXPECT_EQ(build(c.lengths, 13), c.code) << text;
  }
}

TEST(DecodeTable, OneSymbolOfLengthOneTakesNoBits) {
  std::vector<uint8_t> lengths(64, 0);
  lengths[37] = 1;
  auto table = tableFor(64, 8);
  ASSERT_EQ(buildDecodeTable(table.data(), lengths.data(), 64, 8), 0);
  uint8_t stream[] = {0xA5, 0x5A};
  BitReader r;
  bitReaderStart(r, stream, 2);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(readSymbol(r, table.data(), 8), 37);
  EXPECT_EQ(bitReaderTake(r, 16), 0xA55Au);
}

TEST(DecodeTable, AllZeroLengthsReadSymbolZeroWithoutBits) {
  std::vector<uint8_t> lengths(1024, 0);
  auto table = tableFor(1024, 13);
  ASSERT_EQ(buildDecodeTable(table.data(), lengths.data(), 1024, 13), 0);
  uint8_t stream[] = {0xFF, 0x01};
  BitReader r;
  bitReaderStart(r, stream, 2);
  EXPECT_EQ(readSymbol(r, table.data(), 13), 0);
  EXPECT_EQ(bitReaderTake(r, 16), 0xFF01u);
}

TEST(DecodeTable, CodesThroughDirectTableAndTree) {
  // Lengths 1..31 plus a second 31: the deepest code possible, walked bit by bit past the direct part.
  std::vector<uint8_t> deep;
  for (int l = 1; l <= 31; ++l) deep.push_back(uint8_t(l));
  deep.push_back(31);
  std::vector<int> all;
  for (int s = 0; s < 32; ++s) all.push_back(s);
  for (int s = 31; s >= 0; --s) all.push_back(s);
  expectSymbolsRoundTrip(deep, 8, all);
  expectSymbolsRoundTrip(deep, 13, all);

  // Huffman codes of random, heavily skewed frequencies over the block alphabet.
  std::mt19937 rng(7);
  for (int round = 0; round < 6; ++round) {
    std::vector<uint64_t> freq(1024, 0);
    for (int s = 0; s < 1024; ++s)
      if (rng() % 3) freq[size_t(s)] = uint64_t(1) << (rng() % (10 + 4 * round));
    std::vector<uint8_t> lengths = tbHuffmanLengths(freq, 31);
    std::vector<int> symbols;
    for (int i = 0; i < 4000; ++i) {
      int s = int(rng() % 1024);
      if (lengths[size_t(s)]) symbols.push_back(s);
    }
    expectSymbolsRoundTrip(lengths, 13, symbols);
  }
}

TEST(HuffmanLengths, AreCompleteAndRespectTheLimit) {
  // Fibonacci frequencies ask for a code as deep as the alphabet; the limit flattens it.
  std::vector<uint64_t> freq(40);
  freq[0] = freq[1] = 1;
  for (size_t i = 2; i < freq.size(); ++i) freq[i] = freq[i - 1] + freq[i - 2];
  for (int limit : {31, 15, 9, 6}) {
    std::vector<uint8_t> lengths = tbHuffmanLengths(freq, limit);
    int deepest = 0;
    for (uint8_t l : lengths) deepest = std::max<int>(deepest, l);
    EXPECT_LE(deepest, limit);
    EXPECT_EQ(build(lengths), 0) << limit;
  }
  EXPECT_EQ(tbHuffmanLengths({0, 0, 9, 0}, 31), (std::vector<uint8_t>{0, 0, 1, 0}));
}

TEST(CodeLengthLists, WrittenListsReadBack) {
  std::mt19937 rng(3);
  std::vector<std::vector<uint8_t>> lists;
  lists.push_back(std::vector<uint8_t>(1024, 0));
  lists.push_back(std::vector<uint8_t>(128, 0));
  std::vector<uint8_t> runs(1024, 0);
  for (int i = 0; i < 1024; ++i) runs[size_t(i)] = i < 300 ? 9 : i < 301 ? 8 : i < 1000 ? 0 : 12;
  lists.push_back(runs);
  lists.push_back(std::vector<uint8_t>(1024, 10));  // one run: codes A and B of one symbol, no bits
  for (int count : {5, 64, 128, 1024}) {
    for (int round = 0; round < 4; ++round) {
      std::vector<uint64_t> freq(size_t(count), 0);
      for (int s = 0; s < count; ++s)
        if (rng() % 4 == 0) freq[size_t(s)] = 1 + rng() % (1u << (2 + 4 * round));
      freq[0] = 1;
      lists.push_back(tbHuffmanLengths(freq, 31));
    }
  }
  for (const auto& lengths : lists) {
    TbBitWriter w;
    tbWriteCodeLengths(w, lengths.data(), int(lengths.size()));
    w.put(0x1B, 5);
    Bytes stream = w.finish();
    BitReader r;
    bitReaderStart(r, stream.data(), uint32_t(stream.size()));
    std::vector<uint8_t> back(lengths.size(), 0xEE);
    ASSERT_EQ(readCodeLengths(r, back.data(), int(back.size())), 0);
    EXPECT_EQ(back, lengths);
    EXPECT_EQ(bitReaderTake(r, 5), 0x1Bu);
    EXPECT_FALSE(bitReaderOverrun(r));
  }
}

TEST(CodeLengthLists, RunsPastTheEndAndBadSmallCodes) {
  // Short list of 10: width 4, a length 3, then a zero run of 1 + 15 > 9 left.
  {
    TbBitWriter w;
    w.put(0, 1);
    w.put(4, 5);
    w.put(3, 4);
    w.put(0, 4);
    w.put(15, 4);
    Bytes s = w.finish();
    BitReader r;
    bitReaderStart(r, s.data(), uint32_t(s.size()));
    uint8_t lengths[10];
    EXPECT_EQ(readCodeLengths(r, lengths, 10), TbErrZeroRunPastEnd);
  }
  // Codes A and B of two symbols each: A = {5, 32 + 5}, B = {0 (2 copies), 32 + k (2^k + 33 + e copies)}.
  // Runs that pass the end are refused, also when a count of 31 extra bits would wrap 32-bit arithmetic.
  struct RunCase {
    int k;
    std::vector<uint32_t> extras;  // one run of 5 per entry
  } runCases[] = {{9, {400, 0}}, {31, {0xFFFFFFFFu}}, {31, {0}}, {10, {0}}};
  for (const RunCase& c : runCases) {
    TbBitWriter w;
    w.put(0, 1);
    uint8_t small[128] = {};
    small[5] = small[37] = 1;
    small[64] = small[64 + 32 + c.k] = 1;
    tbWriteCodeLengths(w, small, 128);
    for (uint32_t e : c.extras) {
      w.put(1, 1);  // A: a run of length 5
      w.put(1, 1);  // B: 32 + k
      w.put(e, c.k);
    }
    Bytes s = w.finish();
    BitReader r;
    bitReaderStart(r, s.data(), uint32_t(s.size()));
    std::vector<uint8_t> lengths(1024);
    EXPECT_EQ(readCodeLengths(r, lengths.data(), 1024), TbErrRepeatRunPastEnd) << c.k;
  }
  {
    // A small code that is not a code: three symbols of length 1.
    TbBitWriter w;
    w.put(0, 1);
    uint8_t small[128] = {};
    small[1] = small[2] = small[3] = 1;
    tbWriteCodeLengths(w, small, 128);
    Bytes s = w.finish();
    BitReader r;
    bitReaderStart(r, s.data(), uint32_t(s.size()));
    std::vector<uint8_t> lengths(1024);
    EXPECT_EQ(readCodeLengths(r, lengths.data(), 1024), TbErrCodeOdd);
  }
  {
    // A length above 31 in the small list (its values are taken as 8 bits).
    TbBitWriter w;
    w.put(0, 1);
    w.put(0, 1);
    w.put(8, 5);
    w.put(40, 8);
    for (int i = 1; i < 128; i += 16) {
      w.put(0, 8);
      w.put(uint32_t(std::min(16, 128 - i) - 1), 4);
    }
    Bytes s = w.finish();
    BitReader r;
    bitReaderStart(r, s.data(), uint32_t(s.size()));
    std::vector<uint8_t> lengths(1024);
    EXPECT_EQ(readCodeLengths(r, lengths.data(), 1024), TbErrLengthAbove31);
  }
}

TEST(BitReader, ReadsZerosPastTheEndAndTellsTheOverrun) {
  uint8_t bytes[] = {0x12, 0x34, 0x56};
  BitReader r;
  bitReaderStart(r, bytes, 3);
  EXPECT_EQ(bitReaderTake(r, 12), 0x123u);
  EXPECT_EQ(bitReaderTakeLong(r, 12), 0x456u);
  EXPECT_FALSE(bitReaderOverrun(r));
  EXPECT_EQ(bitReaderTake(r, 1), 0u);
  EXPECT_TRUE(bitReaderOverrun(r));
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(bitReaderTake(r, 16), 0u);
}

TEST(BitReader, MatchLengthsAtTheCodeBoundaries) {
  struct Case {
    int c;
    uint32_t extra;
    uint32_t length;
  } cases[] = {{0, 0, 1}, {14, 0, 15}, {15, 0, 16}, {15, 1, 17}, {16, 0, 18}, {16, 3, 21}, {17, 7, 29},
               {31, 0, 131086}, {31, 131071, 262157}};
  for (const Case& c : cases) {
    TbBitWriter w;
    int bits = c.c < 15 ? 0 : c.c - 14;
    w.put(c.extra, bits);
    w.put(0x5A, 7);  // marker: the extra bits took exactly `bits`
    Bytes s = w.finish();
    BitReader r;
    bitReaderStart(r, s.data(), uint32_t(s.size()));
    EXPECT_EQ(readMatchLength(r, c.c), c.length) << c.c;
    EXPECT_EQ(bitReaderTake(r, 7), 0x5Au) << c.c;
    uint32_t extra;
    int extraBits;
    EXPECT_EQ(tbMatchSymbol(3, c.length, extra, extraBits), 256 + 3 * 32 + c.c);
    EXPECT_EQ(extra, c.extra);
    EXPECT_EQ(extraBits, bits);
  }
}
