// Helpers of the compressed-tablebase tests: files on disk, files made from exact token streams, a
// slow reference expansion of tokens, and decoding a whole file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tablebase/decoder.h"
#include "tools/tbcompress/tbcompress.h"

using Bytes = std::vector<uint8_t>;
using Distances = std::array<uint32_t, 24>;

// A file in a scratch directory of this process, removed with the object.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  void rewrite(const Bytes& bytes) const;

 private:
  std::string path_;
};

std::string scratchDirectory();
Bytes readWholeFile(const std::string& path);

// A decoder opened on a file holding the bytes; `code` is blockDecoderOpen's result.
class OpenedFile {
 public:
  explicit OpenedFile(const Bytes& bytes, int verify = 0);
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  int code = -1;
  BlockDecoder* decoder = nullptr;
  FileHandle handle = InvalidFile;
  TempFile file;
};

// Every block of an opened file decoded in turn: the first error code (0 when none), and the plain
// bytes of the blocks decoded before it.
struct Decoded {
  int code = 0;
  int failedBlock = -1;
  Bytes plain;
};
Decoded decodeAll(const OpenedFile& f);
// Opens and decodes in one go; an open failure is returned as the code.
Decoded decodeFile(const Bytes& file, int verify = 0);

// The bytes a token stream stands for, by the definition of a match (byte after byte from `distance`
// bytes back). False when a match has distance 0 or reaches before the start.
bool referenceExpand(const std::vector<TbToken>& tokens, const Distances& distances, Bytes& out);

// One block of a made file: coded from tokens, or `raw` stored plain, or `stream` stored as it is.
struct CraftBlock {
  std::vector<TbToken> tokens;
  Bytes raw;
  Bytes stream;
  uint32_t plainSize = 0;   // 0: the size of the reference expansion
  uint32_t cutStream = 0;   // bytes taken off the end of the coded stream
};

struct Crafted {
  Bytes file;
  std::vector<Bytes> plain;  // reference bytes per block (empty where the tokens do not expand)
  size_t directoryBytes = 0;
};

// A file from exact blocks. The block code is the Huffman code of the tokens unless `lengths` gives
// one (1024 entries); `codeLengthStream` replaces the coded lengths when not empty.
Crafted craftFile(const std::vector<CraftBlock>& blocks, const Distances& distances,
                  const std::vector<uint8_t>* lengths = nullptr, const Bytes& codeLengthStream = {});

// Recomputes the closing checksum after a change of the header or directory (when S lies in the file).
void fixClosingChecksum(Bytes& file);
uint32_t bigEndianAt(const Bytes& b, size_t at);
void setBigEndian(Bytes& b, size_t at, uint32_t value);
