// Compressed tablebase files: the per-file record read from header and directory, the bit reader and
// Huffman decoding tables they share, and the decompressor of one block.
//
// File layout (all numbers big-endian): an 80-byte header (banner, S = size of header plus directory,
// two free bytes, a = log2 of the block size, the value 24, n = block count, 00 40 01 F5), then the
// directory (n checksum pairs, a size stream of n + 25 numbers of a bits, a code-length stream, a
// closing checksum), then the blocks one after the other. Blocks of 2^a plain bytes (the last one
// shorter) are stored as they are or as a Huffman-coded stream of literals and matches at one of 24
// per-file distances.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// ---------------------------------------------------------------- error codes

// Every failure is one fixed code; its low byte tells the kind.
constexpr int TbErrKindRead = 2;
constexpr int TbErrKindMemory = 5;
constexpr int TbErrKindBroken = 6;
constexpr int TbErrKindState = 7;
constexpr int tbErrorKind(int code) { return code & 0xFF; }

// blockDecoderOpen
constexpr int TbErrOpenNullOut = 172551;          // out is null
constexpr int TbErrOpenShortHeader = 174338;      // fewer than 80 header bytes (or no file size)
constexpr int TbErrOpenBanner = 175106;           // the banner does not have the required shape
constexpr int TbErrOpenSizes = 177414;            // a > 16, S < 84, or S past the end of the file
constexpr int TbErrOpenDistanceCount = 178182;    // header byte 71 is not 24
constexpr int TbErrOpenSignature = 178950;        // header bytes 76-79 are not 00 40 01 F5
constexpr int TbErrOpenDirectoryMemory = 179717;  // no memory for the directory
constexpr int TbErrOpenShortDirectory = 180997;   // fewer directory bytes read than S - 80
constexpr int TbErrOpenChecksum = 182790;         // closing checksum differs
constexpr int TbErrOpenDecoderMemory = 184837;    // no memory for the BlockDecoder
constexpr int TbErrOpenLayout = 185094;           // n is 0, or the directory cannot hold what n asks for
constexpr int TbErrOpenCodeLengths = 197382;      // the code lengths cannot be read
constexpr int TbErrOpenCode = 199174;             // the code lengths do not form a valid code
constexpr int TbErrOpenBlocksPastEnd = 200710;    // the blocks reach past the end of the file

// readCodeLengths and buildDecodeTable (blockDecoderOpen reports them as 197382 or 199174)
constexpr int TbErrLengthAbove31 = 84998;
constexpr int TbErrSingleNotOne = 88326;        // one used symbol whose length is not 1
constexpr int TbErrCodeOdd = 92422;             // not a complete prefix code (a level with an odd count)
constexpr int TbErrCodeNotComplete = 93446;     // not a complete prefix code (more than one root)
constexpr int TbErrZeroRunPastEnd = 114950;
constexpr int TbErrRepeatRunPastEnd = 126726;

// DecodeBlock
constexpr int TbErrInitNull = 206855;
constexpr int TbErrAllocNullOut = 211207;
constexpr int TbErrAllocMemory = 211973;
constexpr int TbErrAllocInit = 212743;
constexpr int TbErrLoadState = 216327;          // block null, magic wrong, or no output area
constexpr int TbErrLoadBlockNumber = 217095;    // k not below blockCount
constexpr int TbErrLoadBlockTooLarge = 217607;  // the file's blocks do not fit a DecodeBlock
constexpr int TbErrLoadSeek = 219394;           // the block's offset cannot be read at
constexpr int TbErrLoadRead = 219906;           // fewer bytes read than stored
constexpr int TbErrLoadChecksum = 220422;       // stored bytes' checksum differs (verify only)
constexpr int TbErrExpandState = 226311;        // block null, magic wrong, or no block loaded
constexpr int TbErrExpandCount = 227079;        // count not between 1 and plainSize
constexpr int TbErrExpandOverrun = 229126;      // the stream made more bytes than plainSize
constexpr int TbErrExpandPending = 229638;      // a match still pending when the block is full
constexpr int TbErrExpandDistance = 230150;     // a match of distance 0 or reaching before the block
constexpr int TbErrExpandStream = 230406;       // the stream needs more bits than the block stores
constexpr int TbErrExpandChecksum = 230662;     // plain bytes' checksum differs (whole and verify only)

// ---------------------------------------------------------------- format constants

constexpr int TbHeaderBytes = 80;
constexpr int TbBannerBytes = 64;
constexpr int TbDistanceCount = 24;
constexpr int TbMaxLog2BlockSize = 16;
constexpr int TbBlockSymbols = 1024;     // 256 literals, then 24 distance slots of 32 length codes
constexpr int TbBlockTableWidth = 13;
constexpr int TbSmallCodeSymbols = 64;  // codes A and B of the code-length stream
constexpr int TbSmallTableWidth = 8;
constexpr int TbMaxCodeLength = 31;

// The banner's shape: 58 printable characters, CR LF, four zero bytes. Its text is free, so files
// from any compressor of this format pass; the header checksum and the field checks do the rest.
bool tbBannerShapeValid(const uint8_t* banner);

// ---------------------------------------------------------------- bit reader

// Most significant bit first. `window` holds the next bits at its top, `fill` is the number of valid
// bits in it minus 16 (1 to 16 between steps). Past the end of the stream it reads zeros; `overrun`
// tells whether more bits were taken than the stream holds, so no caller reads past its buffer.
struct BitReader {
  uint32_t window = 0;
  int32_t fill = 0;
  const uint8_t* base = nullptr;  // first byte of the stream
  uint32_t next = 0;              // offset of the next byte to fetch
  uint32_t length = 0;            // bytes in the stream
};

inline uint32_t bitReaderByte(const BitReader& r, uint32_t i) { return i < r.length ? r.base[i] : 0; }

inline void bitReaderStart(BitReader& r, const uint8_t* base, uint32_t length) {
  r.base = base;
  r.length = length;
  r.window = bitReaderByte(r, 0) << 24 | bitReaderByte(r, 1) << 16 | bitReaderByte(r, 2) << 8 | bitReaderByte(r, 3);
  r.fill = 16;
  r.next = 4;
}

// The next k bits (0 to 16).
inline uint32_t bitReaderTake(BitReader& r, int k) {
  uint32_t value = k ? r.window >> (32 - k) : 0;
  r.window <<= k;
  r.fill -= k;
  if (r.fill <= 0) {
    uint32_t pair = r.next + 2 <= r.length ? uint32_t(r.base[r.next]) << 8 | r.base[r.next + 1]
                                           : bitReaderByte(r, r.next) << 8 | bitReaderByte(r, r.next + 1);
    r.window |= pair << -r.fill;
    r.next += 2;
    r.fill += 16;
  }
  return value;
}

// The next k bits (0 to 32), the first 16 first.
inline uint32_t bitReaderTakeLong(BitReader& r, int k) {
  if (k <= 16) return bitReaderTake(r, k);
  uint32_t high = bitReaderTake(r, 16);
  return high << (k - 16) | bitReaderTake(r, k - 16);
}

inline bool bitReaderOverrun(const BitReader& r) {
  uint64_t taken = uint64_t(r.next) * 8 - uint64_t(r.fill + 16);
  return taken > uint64_t(r.length) * 8;
}

// ---------------------------------------------------------------- decoding tables

// A table for m symbols and direct width w has 2^w + 2m entries. A direct entry >= 0 is
// symbol * 32 + code length; a negative entry (anywhere) is an inner node whose negation indexes a
// pair of entries (bit 0, bit 1); an entry >= 0 in the tree part is a bare symbol.
inline int readSymbol(BitReader& r, const int16_t* table, int width) {
  int e = table[r.window >> (32 - width)];
  if (e >= 0) {
    bitReaderTake(r, e & 31);
    return e >> 5;
  }
  bitReaderTake(r, width);
  do {
    int entry = table[int(r.window >> 31) - e];
    bitReaderTake(r, 1);
    e = entry;
  } while (e < 0);
  return e;
}

// Builds the canonical code of `count` symbols (at most 1024) with direct width `width` (at most 15)
// into `table`, which has 2^width + 2 * count entries. 0 or an error code.
int buildDecodeTable(int16_t* table, const uint8_t* lengths, int count, int width);

// Reads `count` code lengths (at most 128, or more through codes A and B); the reader is left after
// them. 0 or an error code; the caller checks the reader for an overrun.
int readCodeLengths(BitReader& reader, uint8_t* lengths, int count);

// ---------------------------------------------------------------- per-file record

// One allocation: this record, then the block offsets and, with verify, the checksum pairs.
// Read-only once built; any number of threads may read it.
struct BlockDecoder {
  int16_t decodeTable[(1 << TbBlockTableWidth) + 2 * TbBlockSymbols];
  int32_t distances[TbDistanceCount];  // negated: output position + entry is a match's source
  const uint32_t* checksums;           // 2n words (plain, stored) in block order; null without verify
  const uint64_t* blockOffsets;        // n + 1 file offsets; entry n is just past the last block
  int32_t blockSize;                   // 2^a
  int32_t lastBlockSize;               // plain size of the last block, 1 to 2^a
  int32_t blockCount;                  // n
  int32_t verify;                      // compare the per-block checksums
};

// Reads header and directory from the start of the file. On success *out holds a new record and the
// result is 0; otherwise *out is null, nothing stays allocated, and the result is an error code.
int blockDecoderOpen(BlockDecoder** out, FileHandle file, int verify);
void blockDecoderClose(BlockDecoder* decoder);

// ---------------------------------------------------------------- block decompressor

constexpr uint32_t DecodeBlockMagic = 0x79a3f29d;
constexpr int DecodeBlockInputBytes = 8192;
// A match of up to 16 bytes is written whole even past the end asked for, so the output area needs
// this much room behind the block's plain size.
constexpr int DecodeBlockOutputSlack = 15;

// The work area of one block decompression: made once, pooled, used by one thread at a time.
struct DecodeBlock {
  int32_t storedBytes;         // -1 after init; after load the bytes the load itself produced
  uint8_t* outputArea;         // where the plain bytes go
  int32_t plainSize;           // plain size of the loaded block
  uint8_t* outPos;             // next output position
  const uint8_t* matchSource;  // source of an unfinished match
  int32_t pendingLength;       // bytes of that match still to copy
  BitReader reader;            // the stream over `input`, saved between calls
  int32_t blockNumber;         // block of the last load; -1 when nothing is loaded
  uint32_t magic;              // DecodeBlockMagic while the record is valid
  uint8_t input[DecodeBlockInputBytes];
};

// A new record, initialised without an output area. 0 or an error code; *out is null on failure.
int decodeBlockAlloc(DecodeBlock** out);
void decodeBlockFree(DecodeBlock* block);
// Points the record at an output area of at least plain size + DecodeBlockOutputSlack bytes.
int decodeBlockInit(DecodeBlock* block, uint8_t* outputArea);
// Reads block k of the file into `input`; a block stored plain is complete after this.
int decodeBlockLoad(DecodeBlock* block, const BlockDecoder& decoder, FileHandle file, int k);
// Produces the loaded block's plain bytes up to `count` (all of them when `whole`). A later call with
// a larger count goes on where this one stopped.
int decodeBlockExpand(DecodeBlock* block, const BlockDecoder& decoder, int count, int whole);
// Decodes until the output position reaches `end`; 0 or an error code.
int decodeSymbols(const BlockDecoder& decoder, DecodeBlock* block, uint8_t* end);

// The length of a match with length code c (0 to 31), taking its extra bits.
inline uint32_t readMatchLength(BitReader& r, int c) {
  if (c < 15) return uint32_t(c) + 1;
  int k = c - 14;
  return (uint32_t(1) << k) + 14 + bitReaderTakeLong(r, k);
}
