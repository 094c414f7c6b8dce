// The block decompressor on files made from exact token streams: the bytes against a reference
// expansion, decoding in parts, plain blocks, damaged streams and misuse of the work area.
#include <gtest/gtest.h>

#include <random>

#include "tablebase/checksum.h"
#include "tests/tablebase/helpers.h"

namespace {

Distances someDistances() {
  Distances d{};
  for (size_t s = 0; s < 24; ++s) d[s] = uint32_t(s + 1);
  d[20] = 64, d[21] = 100, d[22] = 512, d[23] = 8191;
  return d;
}

std::vector<TbToken> literals(size_t n, uint32_t seed) {
  std::vector<TbToken> t;
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) t.push_back(TbToken::lit(uint8_t(rng())));
  return t;
}

// Literals from 16 values: they code in about 4 bits, so a block of them is always coded, never plain.
std::vector<TbToken> fewLiterals(size_t n, uint32_t seed) {
  std::vector<TbToken> t;
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) t.push_back(TbToken::lit(uint8_t(rng() % 16 * 7)));
  return t;
}

std::vector<TbToken> join(std::vector<TbToken> a, const std::vector<TbToken>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

CraftBlock coded(std::vector<TbToken> tokens, uint32_t plainSize = 0) {
  CraftBlock b;
  b.tokens = std::move(tokens);
  b.plainSize = plainSize;
  return b;
}

int decodeCode(const Crafted& c, int verify = 0) { return decodeFile(c.file, verify).code; }

// One loaded block of a file, with its output area.
struct Loaded {
  explicit Loaded(const Bytes& file, int verify = 0) : opened(file, verify), area(8192 + 36, 0xCC) {
    EXPECT_EQ(opened.code, 0);
    EXPECT_EQ(decodeBlockAlloc(&block), 0);
  }
  ~Loaded() { decodeBlockFree(block); }
  int load(int k) {
    int rc = decodeBlockInit(block, area.data());
    return rc ? rc : decodeBlockLoad(block, *opened.decoder, opened.handle, k);
  }
  int expand(int count, int whole = 0) { return decodeBlockExpand(block, *opened.decoder, count, whole); }
  OpenedFile opened;
  Bytes area;
  DecodeBlock* block = nullptr;
};

}  // namespace

TEST(DecodeBlock, TokenStreamsGiveTheReferenceBytes) {
  const Distances d = someDistances();
  std::vector<TbToken> boundaries = literals(600, 1);
  for (uint32_t length : {1u, 2u, 4u, 5u, 15u, 16u, 17u, 18u, 21u, 22u, 29u, 30u, 45u, 46u, 77u, 78u, 141u, 142u,
                          269u, 270u, 525u, 526u, 1037u, 1038u}) {
    boundaries.push_back(TbToken::copy(22, length));  // distance 512
    boundaries.push_back(TbToken::lit(uint8_t(length)));
  }
  // The last slot's distance 8191 can only be reached from the block's last byte.
  std::vector<TbToken> everySlot = literals(8192 - 23 * 5 - 1, 2);
  for (int s = 0; s < 23; ++s) everySlot.push_back(TbToken::copy(s, 5));
  everySlot.push_back(TbToken::copy(23, 1));
  std::vector<TbToken> allLiterals;
  for (int b = 0; b < 256; ++b) allLiterals.push_back(TbToken::lit(uint8_t(255 - b)));

  const struct {
    const char* name;
    std::vector<TbToken> tokens;
  } cases[] = {
      {"distance 1, length 8 repeats the byte", {TbToken::lit('x'), TbToken::copy(0, 8)}},
      {"overlap within a short move", join(literals(2, 3), {TbToken::copy(1, 4), TbToken::copy(2, 3)})},
      {"overlap of a long match", join(literals(3, 4), {TbToken::copy(2, 50), TbToken::copy(4, 200)})},
      {"distance 16 and longer", join(literals(40, 5), {TbToken::copy(15, 100), TbToken::copy(19, 17)})},
      {"lengths at every code boundary", boundaries},
      {"every distance slot", everySlot},
      {"every literal", allLiterals},
      {"a full block", join(literals(100, 6), {TbToken::copy(20, 8092)})},
  };
  for (const auto& c : cases) {
    Crafted made = craftFile({coded(c.tokens)}, d);
    ASSERT_FALSE(made.plain[0].empty()) << c.name;
    Decoded got = decodeFile(made.file, 1);
    EXPECT_EQ(got.code, 0) << c.name;
    EXPECT_EQ(got.plain, made.plain[0]) << c.name;
  }
  EXPECT_EQ(decodeFile(craftFile({coded(cases[0].tokens)}, d).file).plain, Bytes(9, 'x'));
}

TEST(DecodeBlock, DecodingInPartsGivesTheSameBytes) {
  const Distances d = someDistances();
  // A long match across byte 100, then a short one across byte 200.
  std::vector<TbToken> tokens = join(literals(90, 7), {TbToken::copy(6, 50)});
  tokens = join(tokens, literals(55, 8));
  tokens = join(tokens, {TbToken::copy(2, 10), TbToken::copy(20, 1)});
  tokens = join(tokens, literals(3000, 9));
  tokens.push_back(TbToken::copy(21, 2000));
  Crafted made = craftFile({coded(tokens)}, d);
  const Bytes& want = made.plain[0];
  Loaded l(made.file);
  for (const std::vector<int>& steps : std::vector<std::vector<int>>{
           {100}, {99, 100, 101}, {1, 2, 3, 195, 200}, {100, 5000}, {120, 3000, 5206}}) {
    ASSERT_EQ(l.load(0), 0);
    for (int count : steps) {
      ASSERT_EQ(l.expand(count), 0) << count;
      EXPECT_TRUE(std::equal(want.begin(), want.begin() + count, l.area.begin())) << count;
      EXPECT_GE(l.block->outPos - l.block->outputArea, count);
    }
    ASSERT_EQ(l.expand(1, 1), 0);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), l.area.begin()));
  }
  // The long match's rest waits for the next call; the short one is finished beyond the end.
  ASSERT_EQ(l.load(0), 0);
  ASSERT_EQ(l.expand(100), 0);
  EXPECT_EQ(l.block->outPos - l.block->outputArea, 100);
  EXPECT_EQ(l.block->pendingLength, 40);
  ASSERT_EQ(l.expand(197), 0);
  EXPECT_EQ(l.block->outPos - l.block->outputArea, 205);
}

TEST(DecodeBlock, PlainBlocksAreCompleteAfterLoading) {
  CraftBlock raw;
  raw.raw.resize(8192);
  for (size_t i = 0; i < 8192; ++i) raw.raw[i] = uint8_t(i * 13);
  CraftBlock lastRaw;
  lastRaw.raw = {1, 2, 3, 4, 5};
  Crafted made = craftFile({raw, lastRaw}, someDistances());
  Loaded l(made.file, 1);
  ASSERT_EQ(l.load(0), 0);
  EXPECT_EQ(l.block->storedBytes, 8192);
  EXPECT_TRUE(std::equal(raw.raw.begin(), raw.raw.end(), l.area.begin()));
  EXPECT_EQ(l.expand(8192, 1), 0);
  ASSERT_EQ(l.load(1), 0);
  EXPECT_EQ(l.block->plainSize, 5);
  EXPECT_EQ(l.block->storedBytes, 5);
  EXPECT_EQ(l.expand(5, 1), 0);
  EXPECT_EQ(Bytes(l.area.begin(), l.area.begin() + 5), lastRaw.raw);
  EXPECT_EQ(l.area[5], raw.raw[5]);  // the load wrote the five bytes and no more
}

TEST(DecodeBlock, CodesWithoutBits) {
  // All lengths zero: every symbol is the literal 0 and takes no bits.
  CraftBlock zeros;
  zeros.stream = {0xAB};
  zeros.plainSize = 8192;
  std::vector<uint8_t> none(1024, 0);
  Decoded got = decodeFile(craftFile({zeros}, someDistances(), &none).file);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.plain, Bytes(8192, 0));
  // One used symbol of length 1: that literal, again without bits.
  std::vector<uint8_t> one(1024, 0);
  one['A'] = 1;
  CraftBlock as;
  as.stream = {0x00, 0xFF};
  as.plainSize = 300;
  got = decodeFile(craftFile({as}, someDistances(), &one).file);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.plain, Bytes(300, 'A'));
}

TEST(DecodeBlock, DamagedStreams) {
  Distances d = someDistances();
  d[3] = 0;
  std::vector<TbToken> tail = join(literals(50, 10), {TbToken::copy(9, 10)});
  std::vector<TbToken> longTail = join(literals(50, 11), {TbToken::copy(9, 40)});
  CraftBlock cut = coded(fewLiterals(400, 12));
  cut.cutStream = 2;
  cut.plainSize = 400;
  const struct {
    const char* name;
    CraftBlock block;
    int code;
  } cases[] = {
      {"a match at distance 0", coded(join(literals(10, 13), {TbToken::copy(3, 4)})), TbErrExpandDistance},
      {"a match before the start", coded(join(literals(4, 14), {TbToken::copy(4, 2)})), TbErrExpandDistance},
      {"a far match before the start", coded(join(literals(100, 15), {TbToken::copy(23, 20)}), 120),
       TbErrExpandDistance},
      {"a stream that needs more than its bytes", cut, TbErrExpandStream},
      {"a short match past the plain size", coded(tail, 57), TbErrExpandOverrun},
      {"a long match past the plain size", coded(longTail, 80), TbErrExpandPending},
      {"a match of length code 31 in a full block", coded({TbToken::lit(1), TbToken::copy(0, 131086)}, 8192),
       TbErrExpandPending},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeCode(craftFile({c.block}, d)), c.code) << c.name;
}

TEST(DecodeBlock, ChecksumsAreComparedWithVerify) {
  std::vector<TbToken> tokens = join(literals(300, 16), {TbToken::copy(0, 70)});
  Crafted made = craftFile({coded(tokens)}, someDistances());
  EXPECT_EQ(decodeCode(made, 1), 0);

  Bytes storedFlip = made.file;
  storedFlip[made.directoryBytes + 10] ^= 4;
  EXPECT_EQ(decodeFile(storedFlip, 1).code, TbErrLoadChecksum);
  EXPECT_NE(decodeFile(storedFlip, 0).plain, made.plain[0]);  // without verify the damage goes unseen

  Bytes plainWord = made.file;
  plainWord[80] ^= 1;
  fixClosingChecksum(plainWord);
  EXPECT_EQ(decodeFile(plainWord, 1).code, TbErrExpandChecksum);
  EXPECT_EQ(decodeFile(plainWord, 0).code, 0);
  // The plain checksum needs the whole block.
  Loaded l(plainWord, 1);
  ASSERT_EQ(l.load(0), 0);
  EXPECT_EQ(l.expand(370, 0), 0);
}

TEST(DecodeBlock, MisuseAndReadErrors) {
  Crafted made = craftFile({coded(fewLiterals(8192, 17)), coded(fewLiterals(100, 18))}, someDistances());
  Loaded l(made.file);
  const BlockDecoder& dec = *l.opened.decoder;

  EXPECT_EQ(decodeBlockInit(nullptr, l.area.data()), TbErrInitNull);
  EXPECT_EQ(decodeBlockAlloc(nullptr), TbErrAllocNullOut);
  EXPECT_EQ(decodeBlockLoad(nullptr, dec, l.opened.handle, 0), TbErrLoadState);
  EXPECT_EQ(decodeBlockExpand(nullptr, dec, 1, 0), TbErrExpandState);
  // Fresh from the pool: no output area, nothing loaded.
  EXPECT_EQ(decodeBlockLoad(l.block, dec, l.opened.handle, 0), TbErrLoadState);
  EXPECT_EQ(l.expand(1), TbErrExpandState);

  EXPECT_EQ(l.load(2), TbErrLoadBlockNumber);
  EXPECT_EQ(l.load(-1), TbErrLoadBlockNumber);
  EXPECT_EQ(l.expand(1), TbErrExpandState);  // a failed load leaves nothing loaded
  ASSERT_EQ(l.load(1), 0);
  EXPECT_EQ(l.block->plainSize, 100);
  EXPECT_EQ(l.expand(0), TbErrExpandCount);
  EXPECT_EQ(l.expand(101), TbErrExpandCount);
  EXPECT_EQ(l.expand(100), 0);

  l.block->magic = 0;
  EXPECT_EQ(decodeBlockLoad(l.block, dec, l.opened.handle, 0), TbErrLoadState);
  EXPECT_EQ(l.expand(1), TbErrExpandState);

  // Offsets the file cannot have, and blocks larger than the work area.
  BlockDecoder* fake = static_cast<BlockDecoder*>(malloc(sizeof(BlockDecoder)));
  *fake = dec;
  const uint64_t farOffsets[3] = {uint64_t(1) << 63, (uint64_t(1) << 63) + 8192, (uint64_t(1) << 63) + 8292};
  fake->blockOffsets = farOffsets;
  EXPECT_EQ(decodeBlockInit(l.block, l.area.data()), 0);
  EXPECT_EQ(decodeBlockLoad(l.block, *fake, l.opened.handle, 0), TbErrLoadSeek);
  fake->blockOffsets = dec.blockOffsets;
  fake->blockSize = 16384;
  EXPECT_EQ(decodeBlockLoad(l.block, *fake, l.opened.handle, 0), TbErrLoadBlockTooLarge);
  free(fake);

  // The file loses its end after it was opened.
  Bytes cutFile(made.file.begin(), made.file.end() - 10);
  l.opened.file.rewrite(cutFile);
  EXPECT_EQ(l.load(1), TbErrLoadRead);
  EXPECT_EQ(l.load(0), 0);
}
