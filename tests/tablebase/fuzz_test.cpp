// A bounded fuzz loop: random bit flips in header, directory and blocks (with and without a mended
// closing checksum), random bytes in the directory's streams, and random truncation. Every damaged
// file must give a known error code or decode; nothing may crash or read outside its buffers (the
// sanitizer build runs this too). With checksums compared, what decodes must be the original.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/tablebase/helpers.h"

namespace {

const std::set<int> knownCodes = {
    TbErrOpenShortHeader,  TbErrOpenBanner,      TbErrOpenSizes,         TbErrOpenDistanceCount,
    TbErrOpenSignature,    TbErrOpenChecksum,    TbErrOpenLayout,        TbErrOpenCodeLengths,
    TbErrOpenCode,         TbErrOpenBlocksPastEnd, TbErrLoadRead,        TbErrLoadChecksum,
    TbErrExpandOverrun,    TbErrExpandPending,   TbErrExpandDistance,    TbErrExpandStream,
    TbErrExpandChecksum};

Bytes base(int which) {
  std::mt19937 rng(100 + which);
  Bytes plain(4 * 8192 + 3000);
  for (size_t i = 0; i < plain.size(); ++i) {
    if (which == 0) plain[i] = uint8_t((i % 64) / 4 + (i >> 10) % 3 + (rng() % 97 == 0 ? rng() % 256 : 0));
    else plain[i] = uint8_t(std::min(31, int(__builtin_ctz(rng() | 0x80000000u))) * 5);  // skewed: deep codes
  }
  if (which == 0)
    for (size_t i = 2 * 8192; i < 3 * 8192; ++i) plain[i] = uint8_t(rng());  // one block kept plain
  Bytes out;
  std::string error;
  EXPECT_TRUE(tbCompressBuffer(plain.data(), plain.size(), out, error)) << error;
  return out;
}

}  // namespace

TEST(DecoderFuzz, DamagedFilesGiveErrorCodesOnly) {
  const Bytes bases[2] = {base(0), base(1)};
  Bytes originals[2];
  for (int b = 0; b < 2; ++b) {
    Decoded d = decodeFile(bases[b], 1);
    ASSERT_EQ(d.code, 0);
    originals[b] = d.plain;
  }
  std::mt19937_64 rng(20240611);
  TempFile file(bases[0]);
  DecodeBlock* block = nullptr;
  ASSERT_EQ(decodeBlockAlloc(&block), 0);
  Bytes area(8192 + 36);
  int opened = 0, decodedBlocks = 0;
  for (int iteration = 0; iteration < 6000; ++iteration) {
    const int which = int(rng() % 2);
    Bytes f = bases[which];
    const size_t s = bigEndianAt(f, 64);
    auto flip = [&](size_t from, size_t to) {
      int flips = 1 + int(rng() % 3);
      for (int i = 0; i < flips; ++i) f[from + rng() % (to - from)] ^= uint8_t(1u << (rng() % 8));
    };
    switch (rng() % 6) {
      case 0: flip(0, 80); break;
      case 1: flip(80, s); break;
      case 2:
        flip(68, s - 4);
        fixClosingChecksum(f);
        break;
      case 3:
        // Random bytes over the size and code-length streams, checksum mended.
        for (size_t i = 80 + 8 * 5 + rng() % 20, n = 1 + rng() % 6; n > 0 && i < s - 4; --n, i += 1 + rng() % 5)
          f[i] = uint8_t(rng());
        fixClosingChecksum(f);
        break;
      case 4: flip(s, f.size()); break;
      default: f.resize(rng() % f.size()); break;
    }
    file.rewrite(f);
    FileHandle h = openFileReadOnly(file.path());
    ASSERT_NE(h, InvalidFile);
    const int verify = int(rng() % 2);
    BlockDecoder* decoder = nullptr;
    int rc = blockDecoderOpen(&decoder, h, verify);
    if (rc) {
      EXPECT_TRUE(knownCodes.count(rc)) << "open gave " << rc << " in iteration " << iteration;
      EXPECT_EQ(decoder, nullptr);
    } else {
      ++opened;
      Bytes plain;
      bool allDecoded = true;
      for (int k = 0; k < decoder->blockCount && k < 64; ++k) {
        ASSERT_EQ(decodeBlockInit(block, area.data()), 0);
        rc = decodeBlockLoad(block, *decoder, h, k);
        if (!rc && rng() % 3 == 0) rc = decodeBlockExpand(block, *decoder, 1 + int(rng() % uint64_t(block->plainSize)), 0);
        if (!rc) rc = decodeBlockExpand(block, *decoder, block->plainSize, 1);
        if (rc) {
          EXPECT_TRUE(knownCodes.count(rc)) << "block " << k << " gave " << rc << " in iteration " << iteration;
          allDecoded = false;
          continue;
        }
        ++decodedBlocks;
        plain.insert(plain.end(), area.begin(), area.begin() + block->plainSize);
      }
      if (verify && allDecoded) {
        EXPECT_TRUE(plain == originals[which]) << "iteration " << iteration;
      }
      blockDecoderClose(decoder);
    }
    closeFile(h);
  }
  decodeBlockFree(block);
  // The loop reached the decompressor, not only the directory checks.
  EXPECT_GT(opened, 1000);
  EXPECT_GT(decodedBlocks, 1000);
}
