// Writer of compressed tablebase files: plain tablebase bytes cut into blocks of 8192 bytes, each
// block Huffman-coded as literals and matches at the file's 24 distances, or kept plain where that
// does not pay. The engine's decoder (tablebase/decoder.h) reads what this writes; the building blocks
// are open so tests can make files with exactly the streams they need.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------- codes and bit streams

// A Huffman code as the reader builds it: canonical codes from the lengths (0 = symbol unused).
struct TbCode {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  bool single = false;  // exactly one used symbol: the reader takes no bits for it
};

TbCode tbMakeCode(const std::vector<uint8_t>& lengths);

// Huffman code lengths for the frequencies, none longer than maxLength; a single used symbol gets
// length 1, unused symbols 0.
std::vector<uint8_t> tbHuffmanLengths(const std::vector<uint64_t>& frequencies, int maxLength);

// Most significant bit first, the order the reader takes bits in.
class TbBitWriter {
 public:
  // The low `bits` bits of value (0 to 32 bits).
  void put(uint32_t value, int bits);
  // False when the symbol has no code.
  bool putSymbol(const TbCode& code, int symbol);
  uint64_t bitCount() const { return uint64_t(bytes_.size()) * 8 + uint64_t(pending_); }
  // The stream, its last byte filled up with zero bits.
  std::vector<uint8_t> finish();

 private:
  std::vector<uint8_t> bytes_;
  uint32_t acc_ = 0;  // pending_ bits at its bottom
  int pending_ = 0;
};

// A list of `count` code lengths as the reader decodes it: lists of up to 128 directly, longer ones
// (the 1024 lengths of the block code) through the two small codes A and B.
void tbWriteCodeLengths(TbBitWriter& writer, const uint8_t* lengths, int count);

// ---------------------------------------------------------------- blocks

// A literal byte, or a match of `length` bytes at the distance of `slot` (0 to 23).
struct TbToken {
  bool match = false;
  uint8_t literal = 0;
  int slot = 0;
  uint32_t length = 0;

  static TbToken lit(uint8_t b) { return TbToken{false, b, 0, 0}; }
  static TbToken copy(int slot, uint32_t length) { return TbToken{true, 0, slot, length}; }
};

// The block-code symbol of a match and its extra bits (lengths 1 to 262157).
int tbMatchSymbol(int slot, uint32_t length, uint32_t& extra, int& extraBits);

// Writes the tokens with the block code; false when one of them has no code.
bool tbWriteTokens(TbBitWriter& writer, const TbCode& code, const std::vector<TbToken>& tokens);

// ---------------------------------------------------------------- header and directory

struct TbDirectory {
  int log2BlockSize = 13;
  std::vector<uint32_t> storedSizes;  // per block, 1 to 2^a; equal to the plain size means stored plain
  uint32_t lastPlainSize = 0;         // 1 to 2^a
  std::array<uint32_t, 24> distances{};
  std::vector<uint32_t> checksums;    // per block: plain bytes, then stored bytes
  std::vector<uint8_t> codeLengthStream;
};

// Header and directory, closing checksum included; the blocks follow it.
std::vector<uint8_t> tbBuildDirectory(const TbDirectory& directory);

// ---------------------------------------------------------------- the compressor

struct TbCompressOptions {
  // The 24 match distances (0 = slot unused, each below the block size); chosen from the data when
  // empty.
  std::vector<uint32_t> distances;
};

struct TbCompressStats {
  uint64_t plainBytes = 0;
  uint64_t fileBytes = 0;
  uint32_t blocks = 0;
  uint32_t plainBlocks = 0;  // kept uncompressed because compression did not pay
  int maxCodeLength = 0;     // longest code of the block code
  std::array<uint32_t, 24> distances{};
  std::array<uint64_t, 24> slotMatches{};  // matches written per distance slot
};

constexpr int TbCompressBlockBytes = 8192;

// Compresses size bytes (at least 1). False with a reason in `error` when the data cannot be written in
// this format.
bool tbCompressBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error,
                      const TbCompressOptions& options = {}, TbCompressStats* stats = nullptr);
// The same from one file to another, block by block, so tables larger than memory can be packed.
bool tbCompressFile(const std::string& inPath, const std::string& outPath, std::string& error,
                    const TbCompressOptions& options = {}, TbCompressStats* stats = nullptr);
// Unpacks a compressed file with every checksum compared; `blocks` and `plainBytes` tell what it held.
bool tbDecompressFile(const std::string& inPath, const std::string& outPath, std::string& error,
                      uint32_t* blocks = nullptr, uint64_t* plainBytes = nullptr);
