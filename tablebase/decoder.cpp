// Reading compressed tablebase files: header and directory, code lengths, decoding tables, and the
// decompression of one block.
#include "tablebase/decoder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tablebase/checksum.h"

namespace {

// Opening a file validates header and directory, turns the code lengths into a decoding table and
// the stored sizes into file offsets, and leaves a record that is only read afterwards. A work
// block then goes through a fixed order: allocate, init with an output area, load one block,
// expand it in one or more calls. All progress between expand calls lives in the work block:
// output position, bit reader and any half-copied match. A blockNumber of -1 makes expanding
// refuse until a load succeeds.
uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr uint8_t Signature[4] = {0x00, 0x40, 0x01, 0xF5};

// Fails the load: nothing counts as loaded until a load succeeds.
int failLoad(DecodeBlock* block, int code) {
  block->blockNumber = -1;
  return code;
}

// Copies a match byte after byte in ascending order, so a distance shorter than the length repeats
// the last bytes, whatever the output area held before.
inline void copyMatch(uint8_t* out, const uint8_t* src, size_t length) {
  size_t distance = size_t(out - src);
  if (distance >= length) {
    std::memcpy(out, src, length);
  } else if (distance == 1) {
    std::memset(out, *src, length);
  } else {
    // Each chunk of `distance` bytes lies just behind its source, so chunks never overlap.
    while (length > 0) {
      // The source moves along with the output, so the distance stays the same: distance 3 and
      // length 8 give chunks of 3, 3 and 2 bytes.
      size_t chunk = length < distance ? length : distance;
      std::memcpy(out, src, chunk);
      out += chunk;
      src += chunk;
      length -= chunk;
    }
  }
}

// Copies a match as far as the decoding goes: a match of up to 16 bytes always whole, a longer one
// only up to `end`, with the rest left pending. Returns the new output position.
inline uint8_t* copyUpTo(DecodeBlock* block, uint8_t* out, const uint8_t* src, uint32_t length, uint8_t* end) {
  // Callers keep out below end, so a match of up to 16 bytes passes end by at most 15, the room
  // DecodeBlockOutputSlack asks for.
  if (length > 16 && length > size_t(end - out)) {
    size_t part = size_t(end - out);
    copyMatch(out, src, part);
    block->pendingLength = int32_t(length - part);
    block->matchSource = src + part;
    return end;
  }
  copyMatch(out, src, length);
  return out + length;
}

}  // namespace

// ---------------------------------------------------------------- banner

bool tbBannerShapeValid(const uint8_t* banner) {
  for (int i = 0; i < 58; ++i)
    if (banner[i] < 0x20 || banner[i] > 0x7E) return false;
  return banner[58] == '\r' && banner[59] == '\n' && banner[60] == 0 && banner[61] == 0 && banner[62] == 0 &&
         banner[63] == 0;
}

// ---------------------------------------------------------------- decoding tables

int buildDecodeTable(int16_t* table, const uint8_t* lengths, int count, int width) {
  // counts[0] gathers the unused symbols, which get no code.
  int counts[TbMaxCodeLength + 1] = {};
  for (int i = 0; i < count; ++i) {
    if (lengths[i] > TbMaxCodeLength) return TbErrLengthAbove31;
    ++counts[lengths[i]];
  }
  const int direct = 1 << width;
  const int used = count - counts[0];
  if (used == 0) {
    // With no symbol in use, each lookup yields symbol 0 and takes no bits.
    for (int i = 0; i < direct; ++i) table[i] = 0;
    return 0;
  }
  if (used == 1) {
    int symbol = 0;
    while (lengths[symbol] == 0) ++symbol;
    if (lengths[symbol] != 1) return TbErrSingleNotOne;
    // The one symbol takes no bits at all.
    for (int i = 0; i < direct; ++i) table[i] = int16_t(symbol * 32);
    return 0;
  }

  // Walks the code tree from the deepest level up, joining nodes in pairs. Lengths 1, 2, 2 give 2
  // nodes, then 1 + 1 = 2, then a single root. Lengths 2, 2 leave one node without a sibling at
  // level 1, which is the odd case.
  uint64_t nodes = 0;
  for (int length = TbMaxCodeLength; length >= 1; --length) {
    nodes += uint64_t(counts[length]);
    if (nodes & 1) return TbErrCodeOdd;
    nodes >>= 1;
  }
  if (nodes != 1) return TbErrCodeNotComplete;

  // Canonical codes: by length, then by symbol, each the previous plus one.
  uint32_t nextCode[TbMaxCodeLength + 1] = {};
  uint32_t code = 0;
  for (int length = 1; length <= TbMaxCodeLength; ++length) {
    // The first code of a length follows the last one of the length before, with a 0 bit appended.
    // Lengths 1, 2, 2 get the codes 0, 10 and 11.
    code = (code + uint32_t(length > 1 ? counts[length - 1] : 0)) << 1;
    nextCode[length] = code;
  }
  int maxLength = TbMaxCodeLength;
  while (counts[maxLength] == 0) --maxLength;

  // Tree levels width + 1 .. maxLength, each its leaves (by symbol) then its inner nodes, all in code
  // order; the deepest level at the top of the table, each shallower one right below the next.
  int inner[TbMaxCodeLength + 2] = {};
  int start[TbMaxCodeLength + 2] = {};
  // The tree part holds pairs, and there are fewer of them than symbols with long codes, so 2 *
  // count entries suffice.
  const int total = direct + 2 * count;
  if (maxLength > width) {
    // Two nodes of level d + 1 share one parent in level d; inner[width] is thus the number of
    // direct entries that lead into the tree.
    for (int d = maxLength - 1; d >= width; --d) inner[d] = (counts[d + 1] + inner[d + 1]) / 2;
    start[maxLength] = total - counts[maxLength];
    for (int d = maxLength - 1; d > width; --d) start[d] = start[d + 1] - (counts[d] + inner[d]);
    for (int i = direct; i < total; ++i) table[i] = 0;
  }

  int leafPos[TbMaxCodeLength + 1] = {};
  for (int symbol = 0; symbol < count; ++symbol) {
    int length = lengths[symbol];
    if (length == 0) continue;
    uint32_t c = nextCode[length]++;
    if (length <= width) {
      // A short code fills every index that begins with it: code 10 at width 8 starts at 128 and
      // takes 64 entries, so the bits behind it do not matter.
      int first = int(c << (width - length));
      int16_t entry = int16_t(symbol * 32 + length);
      for (int i = 0; i < 1 << (width - length); ++i) table[first + i] = entry;
    } else {
      table[start[length] + leafPos[length]++] = int16_t(symbol);
    }
  }
  if (maxLength > width) {
    // Inner node q of a level points to pair q of the next one. Tree positions start at or above
    // 2^width, so the negated index is below 0 and cannot be mistaken for a symbol.
    for (int d = width + 1; d < maxLength; ++d)
      for (int q = 0; q < inner[d]; ++q) table[start[d] + counts[d] + q] = int16_t(-(start[d + 1] + 2 * q));
    // The prefixes of the long codes take the highest direct indexes.
    for (int q = 0; q < inner[width]; ++q) table[direct - inner[width] + q] = int16_t(-(start[width + 1] + 2 * q));
  }
  return 0;
}

// Two forms follow a flag bit that can declare all lengths zero. Up to 128 lengths are stored as
// plain numbers with runs of zeros; a longer list is itself coded with two small codes, whose 128
// lengths are read by one recursive call in the plain form. Both loops advance with each pass, so
// they end even when the reader has run dry and delivers zeros.
int readCodeLengths(BitReader& reader, uint8_t* lengths, int count) {
  if (bitReaderTake(reader, 1)) {
    std::memset(lengths, 0, size_t(count));
    return 0;
  }
  if (count <= 2 * TbSmallCodeSymbols) {
    int width = int(bitReaderTake(reader, 5));
    int i = 0;
    while (i < count) {
      // A value of 0 is no length by itself but announces a run of 1 to 16 zeros. Nonzero values
      // above 31 pass here and are refused by buildDecodeTable.
      uint32_t value = bitReaderTakeLong(reader, width) & 0xFF;
      if (value != 0) {
        lengths[i++] = uint8_t(value);
        continue;
      }
      int zeros = 1 + int(bitReaderTake(reader, 4));
      if (zeros > count - i) return TbErrZeroRunPastEnd;
      std::memset(lengths + i, 0, size_t(zeros));
      i += zeros;
    }
    return 0;
  }

  uint8_t small[2 * TbSmallCodeSymbols];
  int rc = readCodeLengths(reader, small, 2 * TbSmallCodeSymbols);
  if (rc) return rc;
  int16_t codeA[(1 << TbSmallTableWidth) + 2 * TbSmallCodeSymbols];
  int16_t codeB[(1 << TbSmallTableWidth) + 2 * TbSmallCodeSymbols];
  rc = buildDecodeTable(codeA, small, TbSmallCodeSymbols, TbSmallTableWidth);
  if (rc) return rc;
  rc = buildDecodeTable(codeB, small + TbSmallCodeSymbols, TbSmallCodeSymbols, TbSmallTableWidth);
  if (rc) return rc;

  int i = 0;
  while (i < count) {
    // Code A gives a length directly below 32; from 32 on it gives x - 32 as a length to repeat,
    // and code B tells how often.
    int x = readSymbol(reader, codeA, TbSmallTableWidth);
    if (x < 32) {
      lengths[i++] = uint8_t(x);
      continue;
    }
    int y = readSymbol(reader, codeB, TbSmallTableWidth);
    // y = 0 to 31 means 2 to 33 copies, y = 32 means 34, and y = 33 means 35 or 36 by one extra
    // bit. At y = 63 the sum can exceed 32 bits, hence the 64-bit type.
    uint64_t copies = y < 32 ? uint64_t(y) + 2 : (uint64_t(1) << (y - 32)) + 33 + bitReaderTakeLong(reader, y - 32);
    if (copies > uint64_t(count - i)) return TbErrRepeatRunPastEnd;
    std::memset(lengths + i, x - 32, size_t(copies));
    i += int(copies);
  }
  return 0;
}

// ---------------------------------------------------------------- per-file record

int blockDecoderOpen(BlockDecoder** out, FileHandle file, int verify) {
  if (!out) return TbErrOpenNullOut;
  *out = nullptr;

  uint8_t header[TbHeaderBytes];
  if (readFileAt(file, header, TbHeaderBytes, 0) != TbHeaderBytes) return TbErrOpenShortHeader;
  // The banner's text is free, and files from other compressors carry their own, so only its shape is
  // required: 58 printable characters, CR LF, four zero bytes. The closing checksum and the field checks
  // below catch damage elsewhere in the header.
  if (!tbBannerShapeValid(header)) return TbErrOpenBanner;
  const int a = header[70];
  // An S with its top bit set turns negative here and fails the lower limit below.
  const int32_t s = int32_t(bigEndian32(header + 64));
  if (a > TbMaxLog2BlockSize || s < TbHeaderBytes + 4) return TbErrOpenSizes;
  if (header[71] != TbDistanceCount) return TbErrOpenDistanceCount;
  if (std::memcmp(header + 76, Signature, 4) != 0) return TbErrOpenSignature;
  const int64_t fileBytes = fileSize(file);
  if (fileBytes < 0) return TbErrOpenShortHeader;
  if (s > fileBytes) return TbErrOpenSizes;

  auto* directory = static_cast<uint8_t*>(std::malloc(size_t(s)));
  if (!directory) return TbErrOpenDirectoryMemory;
  // With the header in front, buffer positions equal file positions and the closing checksum
  // covers both parts.
  std::memcpy(directory, header, TbHeaderBytes);
  if (readFileAt(file, directory + TbHeaderBytes, size_t(s) - TbHeaderBytes, TbHeaderBytes) != s - TbHeaderBytes) {
    std::free(directory);
    return TbErrOpenShortDirectory;
  }
  if (blockChecksum(directory, size_t(s) - 4) != bigEndian32(directory + s - 4)) {
    std::free(directory);
    return TbErrOpenChecksum;
  }

  // The checksum pairs, both streams and the closing checksum must lie within S.
  const uint64_t n = bigEndian32(header + 72);
  const uint64_t sizeStreamStart = TbHeaderBytes + 8 * n;
  const uint64_t sizeStreamBytes = (uint64_t(a) * (n + 1 + TbDistanceCount) + 7) / 8;
  const uint64_t codeStreamStart = sizeStreamStart + sizeStreamBytes;
  if (n < 1 || codeStreamStart + 4 > uint64_t(s)) {
    std::free(directory);
    return TbErrOpenLayout;
  }

  const size_t bytes = sizeof(BlockDecoder) + (n + 1) * sizeof(uint64_t) + (verify ? 2 * n * sizeof(uint32_t) : 0);
  auto* decoder = static_cast<BlockDecoder*>(std::malloc(bytes));
  if (!decoder) {
    std::free(directory);
    return TbErrOpenDecoderMemory;
  }
  auto* offsets = reinterpret_cast<uint64_t*>(decoder + 1);
  auto* checksums = verify ? reinterpret_cast<uint32_t*>(offsets + n + 1) : nullptr;
  decoder->blockOffsets = offsets;
  decoder->checksums = checksums;
  decoder->blockSize = int32_t(1) << a;
  decoder->blockCount = int32_t(n);
  decoder->verify = verify;
  if (verify)
    for (uint64_t i = 0; i < 2 * n; ++i) checksums[i] = bigEndian32(directory + TbHeaderBytes + 4 * i);

  BitReader reader;
  bitReaderStart(reader, directory + sizeStreamStart, uint32_t(sizeStreamBytes));
  // offsets holds sizes for now: n stored sizes, then the plain size of the last block. A full 2^a
  // does not fit in a bits, so it is written as 0.
  for (uint64_t i = 0; i <= n; ++i) {
    uint32_t size = bitReaderTake(reader, a);
    offsets[i] = size ? size : uint64_t(1) << a;
  }
  for (int i = 0; i < TbDistanceCount; ++i) decoder->distances[i] = -int32_t(bitReaderTake(reader, a));

  uint8_t lengths[TbBlockSymbols];
  bitReaderStart(reader, directory + codeStreamStart, uint32_t(uint64_t(s) - 4 - codeStreamStart));
  int rc = readCodeLengths(reader, lengths, TbBlockSymbols);
  // Reads past the end give zeros that may look like valid lengths, so the overrun test has to
  // come before the table is built.
  if (rc || bitReaderOverrun(reader)) rc = TbErrOpenCodeLengths;
  else if (buildDecodeTable(decoder->decodeTable, lengths, TbBlockSymbols, TbBlockTableWidth))
    rc = TbErrOpenCode;
  std::free(directory);
  if (rc) {
    std::free(decoder);
    return rc;
  }

  // Must be taken before the loop below replaces entry n with an offset.
  decoder->lastBlockSize = int32_t(offsets[n]);
  uint64_t position = uint64_t(s);
  // Turns sizes into running offsets: S = 300 with stored sizes 100 and 50 gives 300, 400 and 450.
  for (uint64_t i = 0; i <= n; ++i) {
    uint64_t stored = offsets[i];
    offsets[i] = position;
    position += stored;
  }
  if (offsets[n] > uint64_t(fileBytes)) {
    std::free(decoder);
    return TbErrOpenBlocksPastEnd;
  }
  *out = decoder;
  return 0;
}

void blockDecoderClose(BlockDecoder* decoder) { std::free(decoder); }

// ---------------------------------------------------------------- block decompressor

int decodeBlockAlloc(DecodeBlock** out) {
  if (!out) return TbErrAllocNullOut;
  *out = nullptr;
  auto* block = static_cast<DecodeBlock*>(std::malloc(sizeof(DecodeBlock)));
  if (!block) return TbErrAllocMemory;
  block->plainSize = 0;
  block->outPos = nullptr;
  block->matchSource = nullptr;
  block->pendingLength = 0;
  // malloc runs no member initialisers, so the reader is set by hand.
  block->reader = BitReader();
  if (decodeBlockInit(block, nullptr)) {
    std::free(block);
    return TbErrAllocInit;
  }
  *out = block;
  return 0;
}

void decodeBlockFree(DecodeBlock* block) { std::free(block); }

// Any block loaded earlier is dropped, so a load must follow before expanding.
int decodeBlockInit(DecodeBlock* block, uint8_t* outputArea) {
  if (!block) return TbErrInitNull;
  block->outputArea = outputArea;
  block->storedBytes = -1;
  block->blockNumber = -1;
  block->magic = DecodeBlockMagic;
  return 0;
}

int decodeBlockLoad(DecodeBlock* block, const BlockDecoder& decoder, FileHandle file, int k) {
  if (!block || block->magic != DecodeBlockMagic || !block->outputArea) return TbErrLoadState;
  // From here on a failure leaves the record without a block, even if an earlier one was loaded.
  block->blockNumber = -1;
  // The unsigned comparison also refuses a negative k.
  if (unsigned(k) >= unsigned(decoder.blockCount)) return TbErrLoadBlockNumber;
  const int32_t plain = k == decoder.blockCount - 1 ? decoder.lastBlockSize : decoder.blockSize;
  const uint64_t stored = decoder.blockOffsets[k + 1] - decoder.blockOffsets[k];
  if (decoder.blockSize > DecodeBlockInputBytes || stored > DecodeBlockInputBytes)
    return TbErrLoadBlockTooLarge;

  int64_t got = readFileAt(file, block->input, size_t(stored), decoder.blockOffsets[k]);
  if (got < 0) {
    int e = lastSystemError();
    return failLoad(block, e == EINVAL || e == ESPIPE ? TbErrLoadSeek : TbErrLoadRead);
  }
  if (uint64_t(got) != stored) return failLoad(block, TbErrLoadRead);
  if (decoder.verify && blockChecksum(block->input, size_t(stored)) != decoder.checksums[2 * k + 1])
    return failLoad(block, TbErrLoadChecksum);

  block->plainSize = plain;
  block->pendingLength = 0;
  block->reader.base = block->input;
  block->reader.length = uint32_t(stored);
  // Equal sizes mark a block stored plain. Its output position is already at the end, so
  // decodeSymbols has nothing to do for it.
  if (stored == uint64_t(plain)) {
    std::memcpy(block->outputArea, block->input, size_t(stored));
    block->outPos = block->outputArea + stored;
    block->storedBytes = int32_t(stored);
  } else {
    // An output position at the start tells decodeSymbols to start the bit reader.
    block->outPos = block->outputArea;
    block->storedBytes = 0;
  }
  block->blockNumber = k;
  return 0;
}

// Works on local copies of position and reader and saves them after the loop. Each symbol yields
// at least one byte, so the loop ends even on a stream that has run out.
int decodeSymbols(const BlockDecoder& decoder, DecodeBlock* block, uint8_t* end) {
  uint8_t* out = block->outPos;
  if (out >= end) return 0;
  uint8_t* const start = block->outputArea;
  if (out == start) {
    bitReaderStart(block->reader, block->input, block->reader.length);
    block->pendingLength = 0;
  }
  BitReader r = block->reader;
  if (block->pendingLength) {
    // Cleared first, because copyUpTo sets it again when the rest still does not fit.
    uint32_t rest = uint32_t(block->pendingLength);
    block->pendingLength = 0;
    out = copyUpTo(block, out, block->matchSource, rest, end);
  }
  while (out < end) {
    int symbol = readSymbol(r, decoder.decodeTable, TbBlockTableWidth);
    if (symbol < 256) {
      *out++ = uint8_t(symbol);
      continue;
    }
    // Symbol 291 splits into slot (291 >> 5) - 8 = 1 and length code 291 & 31 = 3, a match of 4
    // bytes.
    uint32_t length = readMatchLength(r, symbol & 31);
    uint32_t distance = uint32_t(-decoder.distances[(symbol >> 5) - 8]);
    if (distance == 0 || distance > size_t(out - start)) {
      block->blockNumber = -1;
      return TbErrExpandDistance;
    }
    out = copyUpTo(block, out, out - distance, length, end);
  }
  block->outPos = out;
  block->reader = r;
  // One test after the loop is enough, since the reader supplies zeros past its end instead of
  // reading beyond the input.
  if (bitReaderOverrun(r)) {
    block->blockNumber = -1;
    return TbErrExpandStream;
  }
  return 0;
}

int decodeBlockExpand(DecodeBlock* block, const BlockDecoder& decoder, int count, int whole) {
  if (!block || block->magic != DecodeBlockMagic || block->blockNumber < 0) return TbErrExpandState;
  // For a count of 0 or less, count - 1 wraps to a large unsigned number and is refused; this
  // holds with whole set too.
  if (unsigned(count - 1) > unsigned(block->plainSize - 1)) return TbErrExpandCount;
  uint8_t* full = block->outputArea + block->plainSize;
  uint8_t* end = whole ? full : block->outputArea + count;
  int rc = decodeSymbols(decoder, block, end);
  if (rc) return rc;
  // Only a full block can be judged: when a call stops earlier, a short match past end or a
  // pending long one is normal.
  if (end == full) {
    // A sound stream ends exactly with the block.
    if (block->outPos != full) return TbErrExpandOverrun;
    if (block->pendingLength) return TbErrExpandPending;
  }
  if (whole && decoder.verify &&
      blockChecksum(block->outputArea, size_t(block->plainSize)) != decoder.checksums[2 * block->blockNumber])
    return TbErrExpandChecksum;
  return 0;
}
