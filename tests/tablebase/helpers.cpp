// Helpers of the compressed-tablebase tests.
#include "tests/tablebase/helpers.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tablebase/checksum.h"

namespace fs = std::filesystem;

std::string scratchDirectory() {
  static const std::string dir = [] {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvex-tbdecode-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    std::string made = mkdtemp(buf.data()) ? buf.data() : "";
    // Removed when the test program ends.
    static struct Remover {
      std::string d;
      ~Remover() {
        std::error_code ec;
        if (!d.empty()) fs::remove_all(d, ec);
      }
    } remover{made};
    return made;
  }();
  return dir;
}

TempFile::TempFile(const Bytes& bytes) {
  static std::atomic<int> counter{0};
  path_ = scratchDirectory() + "/f" + std::to_string(counter++) + ".emd";
  rewrite(bytes);
}

TempFile::~TempFile() {
  std::error_code ec;
  fs::remove(path_, ec);
}

void TempFile::rewrite(const Bytes& bytes) const {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

OpenedFile::OpenedFile(const Bytes& bytes, int verify) : file(bytes) {
  handle = openFileReadOnly(file.path());
  code = blockDecoderOpen(&decoder, handle, verify);
}

OpenedFile::~OpenedFile() {
  blockDecoderClose(decoder);
  closeFile(handle);
}

Decoded decodeAll(const OpenedFile& f) {
  Decoded d;
  DecodeBlock* block = nullptr;
  d.code = decodeBlockAlloc(&block);
  if (d.code) return d;
  Bytes area(DecodeBlockInputBytes + DecodeBlockOutputSlack + 21);
  for (int k = 0; k < f.decoder->blockCount; ++k) {
    d.code = decodeBlockInit(block, area.data());
    if (!d.code) d.code = decodeBlockLoad(block, *f.decoder, f.handle, k);
    if (!d.code) d.code = decodeBlockExpand(block, *f.decoder, block->plainSize, 1);
    if (d.code) {
      d.failedBlock = k;
      break;
    }
    d.plain.insert(d.plain.end(), area.begin(), area.begin() + block->plainSize);
  }
  decodeBlockFree(block);
  return d;
}

Decoded decodeFile(const Bytes& file, int verify) {
  OpenedFile f(file, verify);
  if (f.code) {
    Decoded d;
    d.code = f.code;
    return d;
  }
  return decodeAll(f);
}

bool referenceExpand(const std::vector<TbToken>& tokens, const Distances& distances, Bytes& out) {
  out.clear();
  for (const TbToken& t : tokens) {
    if (!t.match) {
      out.push_back(t.literal);
      continue;
    }
    size_t d = distances[size_t(t.slot)];
    if (d == 0 || d > out.size()) return false;
    for (uint32_t i = 0; i < t.length; ++i) out.push_back(out[out.size() - d]);
  }
  return true;
}

uint32_t bigEndianAt(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void setBigEndian(Bytes& b, size_t at, uint32_t value) {
  b[at] = uint8_t(value >> 24);
  b[at + 1] = uint8_t(value >> 16);
  b[at + 2] = uint8_t(value >> 8);
  b[at + 3] = uint8_t(value);
}

void fixClosingChecksum(Bytes& file) {
  size_t s = bigEndianAt(file, 64);
  if (s < 84 || s > file.size()) return;
  setBigEndian(file, s - 4, blockChecksum(file.data(), s - 4));
}

Crafted craftFile(const std::vector<CraftBlock>& blocks, const Distances& distances, const std::vector<uint8_t>* lengths,
                  const Bytes& codeLengthStream) {
  std::vector<uint64_t> counts(TbBlockSymbols, 0);
  for (const CraftBlock& b : blocks)
    for (const TbToken& t : b.tokens) {
      uint32_t extra;
      int bits;
      ++counts[t.match ? size_t(tbMatchSymbol(t.slot, t.length, extra, bits)) : t.literal];
    }
  TbCode code = tbMakeCode(lengths ? *lengths : tbHuffmanLengths(counts, TbMaxCodeLength));

  Crafted c;
  TbDirectory dir;
  dir.distances = distances;
  std::vector<Bytes> stored;
  for (const CraftBlock& b : blocks) {
    Bytes plain, data;
    if (!b.raw.empty()) {
      plain = data = b.raw;
    } else if (!b.stream.empty()) {
      data = b.stream;
    } else {
      if (!referenceExpand(b.tokens, distances, plain)) plain.clear();
      TbBitWriter w;
      tbWriteTokens(w, code, b.tokens);
      data = w.finish();
      data.resize(data.size() - std::min<size_t>(b.cutStream, data.size() - 1));
    }
    uint32_t plainSize = b.plainSize ? b.plainSize : uint32_t(plain.size());
    dir.storedSizes.push_back(uint32_t(data.size()));
    dir.checksums.push_back(blockChecksum(plain.data(), std::min<size_t>(plain.size(), plainSize)));
    dir.checksums.push_back(blockChecksum(data.data(), data.size()));
    dir.lastPlainSize = plainSize;
    c.plain.push_back(plain);
    stored.push_back(data);
  }
  if (codeLengthStream.empty()) {
    TbBitWriter w;
    tbWriteCodeLengths(w, code.lengths.data(), TbBlockSymbols);
    dir.codeLengthStream = w.finish();
  } else {
    dir.codeLengthStream = codeLengthStream;
  }
  c.file = tbBuildDirectory(dir);
  c.directoryBytes = c.file.size();
  for (const Bytes& s : stored) c.file.insert(c.file.end(), s.begin(), s.end());
  return c;
}
