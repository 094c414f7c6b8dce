// Opening compressed files: the fields of a sound file, and one table of damaged files, each
// mutation of a good file mapped to the code it must give.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tablebase/checksum.h"
#include "tests/tablebase/helpers.h"

namespace {

// Three full blocks (patterned, random, patterned) and a short last one.
Bytes samplePlain() {
  Bytes b(3 * 8192 + 1000);
  std::mt19937 rng(11);
  for (size_t i = 0; i < b.size(); ++i)
    b[i] = i / 8192 == 1 ? uint8_t(rng()) : uint8_t((i % 64) / 8 + (i / 512) % 3 + (rng() % 50 == 0 ? 40 : 0));
  return b;
}

Bytes goodFile(TbCompressStats* stats = nullptr, const TbCompressOptions& options = {}) {
  Bytes plain = samplePlain(), out;
  std::string error;
  EXPECT_TRUE(tbCompressBuffer(plain.data(), plain.size(), out, error, options, stats)) << error;
  return out;
}

uint32_t sOf(const Bytes& f) { return bigEndianAt(f, 64); }

// A file of one coded block whose code-length stream is given bit by bit.
Bytes withCodeLengthStream(const std::function<void(TbBitWriter&)>& write) {
  TbBitWriter w;
  write(w);
  Distances d{};
  d[0] = 1;
  CraftBlock block;
  block.tokens = {TbToken::lit(1), TbToken::lit(2)};
  return craftFile({block}, d, nullptr, w.finish()).file;
}

// The 1024 lengths written as the writer codes them.
Bytes withLengths(const std::vector<uint8_t>& lengths) {
  return withCodeLengthStream([&](TbBitWriter& w) { tbWriteCodeLengths(w, lengths.data(), 1024); });
}

}  // namespace

TEST(BlockDecoderOpen, FieldsOfASoundFile) {
  TbCompressStats stats;
  Bytes f = goodFile(&stats);
  OpenedFile o(f, 1);
  ASSERT_EQ(o.code, 0);
  const BlockDecoder& d = *o.decoder;
  EXPECT_EQ(d.blockSize, 8192);
  EXPECT_EQ(d.blockCount, 4);
  EXPECT_EQ(d.lastBlockSize, 1000);
  EXPECT_EQ(d.verify, 1);
  EXPECT_EQ(d.blockOffsets[0], sOf(f));
  EXPECT_EQ(d.blockOffsets[4], f.size());
  // The random block does not pay and is kept plain: its stored size is its plain size.
  EXPECT_EQ(d.blockOffsets[2] - d.blockOffsets[1], 8192u);
  EXPECT_LT(d.blockOffsets[1] - d.blockOffsets[0], 8192u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(uint32_t(-d.distances[i]), stats.distances[size_t(i)]);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(d.checksums[2 * k], bigEndianAt(f, 80 + 8 * size_t(k)));
    EXPECT_EQ(d.checksums[2 * k + 1], bigEndianAt(f, 84 + 8 * size_t(k)));
  }
  EXPECT_EQ(decodeAll(o).plain, samplePlain());

  OpenedFile plainOnly(f, 0);
  ASSERT_EQ(plainOnly.code, 0);
  EXPECT_EQ(plainOnly.decoder->checksums, nullptr);
}

TEST(BlockDecoderOpen, ZeroSizesStandForTheBlockSizeAndZeroDistancesStay) {
  // A plain size that is a whole number of blocks writes the last size as 0; unused slots hold 0.
  Bytes plain(2 * 8192, 7), out;
  for (size_t i = 0; i < plain.size(); i += 3) plain[i] = uint8_t(i);
  TbCompressOptions options;
  options.distances.assign(24, 0);
  options.distances[5] = 3;
  std::string error;
  ASSERT_TRUE(tbCompressBuffer(plain.data(), plain.size(), out, error, options)) << error;
  OpenedFile o(out);
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(o.decoder->lastBlockSize, 8192);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(o.decoder->distances[i], i == 5 ? -3 : 0);
  EXPECT_EQ(decodeAll(o).plain, plain);

  // A block of 2^a stored bytes: its size is written as 0 and read as the block size, so it is plain.
  Distances d{};
  CraftBlock raw;
  raw.raw.assign(8192, 0x5C);
  CraftBlock last;
  last.tokens = {TbToken::lit(9), TbToken::lit(10)};
  Crafted c = craftFile({raw, last}, d);
  OpenedFile o2(c.file);
  ASSERT_EQ(o2.code, 0);
  EXPECT_EQ(o2.decoder->blockOffsets[1] - o2.decoder->blockOffsets[0], 8192u);
  EXPECT_EQ(o2.decoder->lastBlockSize, 2);
  Bytes want = raw.raw;
  want.push_back(9), want.push_back(10);
  EXPECT_EQ(decodeAll(o2).plain, want);
}

TEST(BlockDecoderOpen, NullOutIsRefused) {
  Bytes f = goodFile();
  TempFile t(f);
  FileHandle h = openFileReadOnly(t.path());
  EXPECT_EQ(blockDecoderOpen(nullptr, h, 0), TbErrOpenNullOut);
  closeFile(h);
}

TEST(BlockDecoderOpen, DamagedFiles) {
  const Bytes good = goodFile();
  const uint32_t s = sOf(good);
  struct Mutation {
    const char* name;
    std::function<void(Bytes&)> apply;
    int code;
  };
  auto fixed = [](std::function<void(Bytes&)> f) {
    return [f](Bytes& b) {
      f(b);
      fixClosingChecksum(b);
    };
  };
  std::vector<uint8_t> overFull(1024, 0), incomplete(1024, 0), singleTwo(1024, 0);
  overFull[1] = overFull[2] = overFull[3] = 1;
  incomplete[1] = 1, incomplete[2] = 2;
  singleTwo[300] = 2;

  const Mutation mutations[] = {
      {"sound file", [](Bytes&) {}, 0},
      {"banner text of another writer", fixed([](Bytes& b) { b[3] = 'Q', b[40] = '~'; }), 0},
      {"banner text changed, checksum left", [](Bytes& b) { b[3] = 'Q'; }, TbErrOpenChecksum},
      {"banner byte 0 not printable", fixed([](Bytes& b) { b[0] = 0x07; }), TbErrOpenBanner},
      {"banner byte 57 not printable", fixed([](Bytes& b) { b[57] = 0x80; }), TbErrOpenBanner},
      {"banner without CR", fixed([](Bytes& b) { b[58] = ' '; }), TbErrOpenBanner},
      {"banner without LF", fixed([](Bytes& b) { b[59] = '\r'; }), TbErrOpenBanner},
      {"banner zero byte 63 set", fixed([](Bytes& b) { b[63] = 1; }), TbErrOpenBanner},
      {"S = 83", [](Bytes& b) { setBigEndian(b, 64, 83); }, TbErrOpenSizes},
      {"S negative", [](Bytes& b) { setBigEndian(b, 64, 0xFFFFFF00u); }, TbErrOpenSizes},
      {"S past the end of the file", [](Bytes& b) { setBigEndian(b, 64, uint32_t(b.size() + 1)); }, TbErrOpenSizes},
      {"a = 17", [](Bytes& b) { b[70] = 17; }, TbErrOpenSizes},
      {"byte 71 = 23", [](Bytes& b) { b[71] = 23; }, TbErrOpenDistanceCount},
      {"byte 76 changed", [](Bytes& b) { b[76] = 1; }, TbErrOpenSignature},
      {"byte 77 changed", [](Bytes& b) { b[77] = 0x41; }, TbErrOpenSignature},
      {"byte 78 changed", [](Bytes& b) { b[78] = 0; }, TbErrOpenSignature},
      {"byte 79 changed", [](Bytes& b) { b[79] = 0xF4; }, TbErrOpenSignature},
      {"bytes 68-69 changed", [](Bytes& b) { b[68] = 1, b[69] = 2; }, TbErrOpenChecksum},
      {"a checksum pair changed", [](Bytes& b) { b[85] ^= 0x10; }, TbErrOpenChecksum},
      {"closing checksum changed", [s](Bytes& b) { b[s - 1] ^= 1; }, TbErrOpenChecksum},
      {"S = 84 passes the header checks", fixed([](Bytes& b) { setBigEndian(b, 64, 84); }), TbErrOpenLayout},
      {"n = 0", fixed([](Bytes& b) { setBigEndian(b, 72, 0); }), TbErrOpenLayout},
      {"n past the directory", fixed([](Bytes& b) { setBigEndian(b, 72, 0x10000000u); }), TbErrOpenLayout},
      {"n = 2^32 - 1", fixed([](Bytes& b) { setBigEndian(b, 72, 0xFFFFFFFFu); }), TbErrOpenLayout},
      {"empty file", [](Bytes& b) { b.clear(); }, TbErrOpenShortHeader},
      {"truncated header", [](Bytes& b) { b.resize(79); }, TbErrOpenShortHeader},
      {"truncated directory", [s](Bytes& b) { b.resize(s - 1); }, TbErrOpenSizes},
      {"truncated last block", [](Bytes& b) { b.pop_back(); }, TbErrOpenBlocksPastEnd},
      {"first stored size grown by one", fixed([](Bytes& b) {
         // The size stream starts after the four checksum pairs; sizes are 13 bits each.
         uint32_t size = uint32_t(b[112]) << 5 | b[113] >> 3;
         size += 1;
         b[112] = uint8_t(size >> 5);
         b[113] = uint8_t((size & 31) << 3 | (b[113] & 7));
       }),
       TbErrOpenBlocksPastEnd},
  };
  for (const Mutation& m : mutations) {
    Bytes f = good;
    m.apply(f);
    OpenedFile o(f);
    EXPECT_EQ(o.code, m.code) << m.name;
    EXPECT_EQ(o.code == 0, o.decoder != nullptr) << m.name;
  }

  const struct {
    const char* name;
    Bytes file;
    int code;
  } streams[] = {
      {"over-full block code", withLengths(overFull), TbErrOpenCode},
      {"incomplete block code", withLengths(incomplete), TbErrOpenCode},
      {"one used symbol of length 2", withLengths(singleTwo), TbErrOpenCode},
      {"all lengths zero", withLengths(std::vector<uint8_t>(1024, 0)), 0},
      {"code-length stream cut short", withCodeLengthStream([&](TbBitWriter& w) {
         TbBitWriter full;
         std::vector<uint8_t> l(1024, 10);
         tbWriteCodeLengths(full, l.data(), 1024);
         Bytes bytes = full.finish();
         for (size_t i = 0; i + 1 < bytes.size(); ++i) w.put(bytes[i], 8);
       }),
       TbErrOpenCodeLengths},
      {"zero run past the end of codes A and B", withCodeLengthStream([](TbBitWriter& w) {
         w.put(0, 1);
         w.put(0, 1);
         w.put(1, 5);
         w.put(1, 1);
         w.put(1, 1);
         for (int i = 0; i < 8; ++i) w.put(0, 1), w.put(15, 4);  // 2 + 128 > 128
       }),
       TbErrOpenCodeLengths},
      {"repeat run past the end", withCodeLengthStream([](TbBitWriter& w) {
         w.put(0, 1);
         uint8_t small[128] = {};
         small[5] = small[37] = 1;
         small[64] = small[64 + 32 + 10] = 1;
         tbWriteCodeLengths(w, small, 128);
         w.put(1, 1), w.put(1, 1), w.put(0, 10);  // 2^10 + 33 lengths of 5
       }),
       TbErrOpenCodeLengths},
  };
  for (const auto& c : streams) {
    OpenedFile o(c.file);
    EXPECT_EQ(o.code, c.code) << c.name;
  }
}
