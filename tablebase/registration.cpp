// Tablebase registration: the directory list, the five file names tried per table side, extents,
// size checks against the descriptors, compressed-file headers, and the cache set-up.
#include "tablebase/registration.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tablebase/cache.h"
#include "tablebase/decoder.h"
#include "tablebase/descriptors.h"
#include "tablebase/indextables.h"
#include "tablebase/material.h"
#include "tablebase/tablebase.h"

namespace {

int compressedFiles = 0;       // registered compressed files: decode blocks are made when above 0
// Every block's stored bytes are checked against their checksum when the cache loads the block, so
// a damaged block gives no value instead of a wrong one.
constexpr int blockChecksums = 1;
void* cacheBuffer = nullptr;   // kept until the program ends

[[noreturn]] void fatal() {
  std::fflush(stdout);
  std::exit(1);
}

std::uint64_t fullExtentEntries(const TbDescriptor& table) {
  return (table.flags & TbWideEntries) ? TbExtentBytes / 2 : TbExtentBytes;
}

char extentCharacter(int extent) { return char(extent < 10 ? '0' + extent : 'a' + (extent - 10)); }

// The file that holds the extent under one of its names, open, with the name taken; InvalidFile
// when none is there.
FileHandle openTableFile(const TbDescriptor& table, const std::string& base, std::string& path,
                         bool& compressed) {
  std::string names[5];
  int count = 0;
  names[count++] = base;
  names[count++] = base + ".emd";
  // The positions counted from the end rely on base ending in a dot and three letters. From
  // kqkr.nbw come kqkr_nbw.emd, then kqkr_nbw_emd and, for ids up to 145, kqkrnbw.emd.
  if (!(table.flags & TbExtents)) {
    std::string underscore = base + ".emd";
    const std::size_t n = underscore.size();
    underscore[n - 8] = '_';
    names[count++] = underscore;
    underscore[n - 4] = '_';
    names[count++] = underscore;
    if (table.id <= 145) {
      underscore[n - 4] = '.';
      underscore.erase(n - 8, 1);
      names[count++] = underscore;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (!fileExists(names[i])) continue;
    FileHandle file = openFileReadOnly(names[i]);
    if (file == InvalidFile) continue;
    path = names[i];
    compressed = i > 0;
    return file;
  }
  return InvalidFile;
}

const char* copyText(const std::string& text) {
  char* copy = static_cast<char*>(tbAlloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  // A path outlives its registration (a reader may hold it) and lives to the end of the run:
  // listed here, never freed, it stays reachable, and a leak checker sees no lost block.
  static std::vector<const char*>* const kept = new std::vector<const char*>;
  kept->push_back(copy);
  return copy;
}

}  // namespace

void* tbAlloc(std::size_t n) {
  // malloc(0) may return null, which would look like a failure, so at least one byte is requested.
  void* p = std::malloc(n ? n : 1);
  if (!p) {
    std::printf("*** Cannot allocate %zu bytes of memory\n", n);
    fatal();
  }
  return p;
}

void tbCheckFileSize(int id, int side, int extent, std::uint64_t entries, const char* path) {
  (void)extent;
  const TbDescriptor& table = tbDescriptors[id];
  const std::uint64_t length = table.length[side];
  // A descriptor length of 0 turns the check off. For a table with extents, a full extent or the
  // remainder is accepted: with length 2 * full + 100, a file of 100 entries passes too.
  if (length == 0) return;
  std::uint64_t full = length, rest = length;
  if (table.flags & TbExtents) {
    full = fullExtentEntries(table);
    rest = length % full;
  }
  if (entries == full || entries == rest) return;
  std::printf("*** %s corrupted %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", path, full, rest, entries);
  fatal();
}

// For side 1, extent 10 of kqkr would be kqkr.a.nbb; without extents the name is kqkr.nbb.
std::string tbBaseFileName(int id, int side, int extent) {
  const TbDescriptor& table = tbDescriptors[id];
  std::string name = table.name;
  if (table.flags & TbExtents) {
    name += '.';
    name += extentCharacter(extent);
  }
  name += side ? ".nbb" : ".nbw";
  return name;
}

bool tbRegisterFile(const std::string& directory, int id, int side) {
  TbDescriptor& table = tbDescriptors[id];
  const int pathSide = (table.flags & TbSymmetric) ? 0 : side;
  const int extents = tbExtentCount(table, side);
  std::string dir = directory;
  if (!dir.empty() && dir.back() != PathSeparator) dir += PathSeparator;

  for (int e = 0; e < extents && e < TbMaxExtents; ++e) {
    if (tbExtentPath(table, pathSide, e)) continue;  // an earlier directory has it
    std::string path;
    bool compressed = false;
    FileHandle file = openTableFile(table, dir + tbBaseFileName(id, side, e), path, compressed);
    if (file == InvalidFile) break;

    BlockDecoder* decoder = nullptr;
    if (!compressed) {
      if (!(table.flags & TbWideEntries) && table.length[side] < TbExtentBytes) {
        const std::int64_t size = fileSize(file);
        if (size < 0) {
          std::printf("*** Seek in %s failed\n", path.c_str());
          fatal();
        }
        tbCheckFileSize(id, side, e, std::uint64_t(size), path.c_str());
      }
    } else {
      ++compressedFiles;
      if (const int rc = blockDecoderOpen(&decoder, file, blockChecksums)) {
        std::printf("*** Unable to read %s - ", path.c_str());
        switch (tbErrorKind(rc)) {
          case TbErrKindRead: std::printf("read error\n"); break;
          case TbErrKindMemory: std::printf("out of memory\n"); break;
          case TbErrKindBroken: std::printf("file broken\n"); break;
          default: std::printf("error %d\n", rc); break;
        }
        fatal();
      }
      if (decoder->blockSize != TbBlockBytes) {
        std::printf("*** %s: Unsupported block size %d\n", path.c_str(), int(decoder->blockSize));
        fatal();
      }
      const std::uint64_t blocks = std::uint64_t(decoder->blockCount - 1);
      const std::uint64_t entries = (table.flags & TbWideEntries)
                                        ? blocks * (TbBlockBytes / 2) + std::uint64_t(decoder->lastBlockSize) / 2
                                        : blocks * TbBlockBytes + std::uint64_t(decoder->lastBlockSize);
      tbCheckFileSize(id, side, e, entries, path.c_str());
    }
    closeFile(file);

    if (!tbRegisterMaterial(table)) {
      std::printf("*** Unable to register %s\n", path.c_str());
      fatal();
    }
    if (!table.buckets[pathSide]) {
      TbCacheBucket* buckets = new (std::nothrow) TbCacheBucket[TbBucketCount];
      if (!buckets) {
        std::printf("*** Cannot allocate %zu bytes of memory\n", sizeof(TbCacheBucket) * TbBucketCount);
        fatal();
      }
      table.buckets[pathSide] = buckets;
    }
    table.decoder[pathSide][e] = decoder;
    tbSetExtentPath(table, pathSide, e, copyText(path));
  }
  return tbExtentPath(table, pathSide, 0) != nullptr;
}

int tbRegisterTables(const char* list) {
  // Both builds must precede the first tbRegisterFile, since tbRegisterMaterial fails without a
  // tree.
  tbInitIndexTables();
  tbInitMaterialTree();
  if (!list) return 0;

  int best = 0;
  const char* p = list;
  for (;;) {
    const char* end = p + std::strcspn(p, ",;");
    // An empty element, as in "x;;y", gives file names without a directory.
    const std::string element(p, end);
    for (int id = 1; id <= TbTableCount; ++id) {
      // Ids ascend, and the call also returns true for a table an earlier directory supplied. So
      // best ends as the highest registered id, even when the last directory holds little.
      if (tbRegisterFile(element, id, 0)) best = id;
      if (!(tbDescriptors[id].flags & TbSymmetric) && tbRegisterFile(element, id, 1)) best = id;
    }
    if (!*end) break;
    p = end + 1;
  }

  if (compressedFiles > 0)
    if (const int rc = tbFillDecodePool()) {
      std::printf("*** Cannot allocate decode block: error code %d\n", rc);
      fatal();
    }
  return best > 0 ? tbMenOfTable(best) : 0;
}

int initTablebases(const char* location, int cacheSizeKb) {
  // A cache miss may open one more file; let the process have all the files the system allows.
  raiseOpenFileLimit();
  const int men = tbRegisterTables(location);
  if (men == 0) return 0;

  std::uint64_t bytes = cacheSizeKb > 0 ? std::uint64_t(cacheSizeKb) * 1024 : 0;
  if (bytes > TbMaxCacheBytes) bytes = TbMaxCacheBytes;
  void* buffer = bytes ? std::malloc(std::size_t(bytes)) : nullptr;
  if (bytes && !buffer) {
    std::fprintf(stderr, "Warning: failed to allocate memory for TB cache!\n");
    std::fflush(stderr);
    return men;
  }
  cacheBuffer = buffer;
  tbInitCache(buffer, bytes);
  return men;
}

void tbForgetRegistration() {
  tbCloseFiles();
  // The cache is switched to an empty buffer before the old one is freed.
  tbInitCache(nullptr, 0);
  std::free(cacheBuffer);
  cacheBuffer = nullptr;
  for (int id = 1; id <= TbTableCount; ++id) {
    TbDescriptor& table = tbDescriptors[id];
    for (int side = 0; side < 2; ++side)
      for (int e = 0; e < TbMaxExtents; ++e) {
        tbClearExtentPath(table, side, e);
        blockDecoderClose(table.decoder[side][e]);
        table.decoder[side][e] = nullptr;
      }
  }
  // Starting again from zero lets the next registration fill the decode pool only if it finds
  // compressed files itself.
  compressedFiles = 0;
}
