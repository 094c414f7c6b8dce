// probebench: the cost of reading tablebase entries through the block cache, from a plain table and
// from the same table compressed here, with every read a cache hit and with every read a miss. The
// values read from both files are compared, so a figure is never the cost of a wrong answer.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tablebase/cache.h"
#include "tablebase/descriptors.h"
#include "tablebase/registration.h"
#include "tools/args/args.h"
#include "tools/tbcompress/tbcompress.h"

namespace {

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: probebench [--dir DIR] [--table NAME] [--probes N] [--rounds R] [--seed S]\n"
               "Reads entries of one tablebase through the engine's block cache and reports the time per\n"
               "read: from the plain files in DIR and from a compressed copy made in a scratch directory,\n"
               "each with a cache that holds the whole table (every read a hit) and with a cache of one\n"
               "block and reads that change block every time (every read a miss: one block read, and for\n"
               "the compressed file one checksum and one decompression). Both files must give the same\n"
               "values. The best of R rounds is reported.\n"
               "  --dir DIR     directory of the plain table files (default: TB beside the program)\n"
               "  --table NAME  material name, such as kqkr (default: kqk)\n"
               "  --probes N    reads per measurement, 1000 to 100000000 (default: 200000)\n"
               "  --rounds R    rounds of each measurement, 1 to 100 (default: 3)\n"
               "  --seed S      seed of the random reads (default: 1)\n"
               "Example: tbgen kqkr --dir /tmp/tb && probebench --dir /tmp/tb --table kqkr\n"
               "The last line sums up: the four times in nanoseconds per read.\n");
}

bool readNumber(const char* text, long long low, long long high, std::uint64_t& value) {
  long long v = 0;
  if (*text == '-' || !toolArgs::readInteger(text, low, high, v)) return false;
  value = std::uint64_t(v);
  return true;
}

int tableOf(const std::string& name) {
  for (int id = 1; id <= TbTableCount; ++id)
    if (name == tbDescriptors[id].name) return id;
  return 0;
}

struct Read {
  int side;
  std::uint64_t index;
};

struct Figures {
  double nanosPerRead = 0;
  std::int64_t sum = 0;      // of the values read, to compare the files
  std::uint64_t misses = 0;  // reads that gave no value (a stored 127 reads so too)
};

// Registers the directory with a cache of `entries` blocks, reads every block once when `warm`, then
// times the reads; the best of `rounds`.
Figures measure(const std::string& dir, int id, std::uint32_t entries, const std::vector<Read>& reads,
                const std::vector<Read>& warmup, int rounds) {
  Figures best;
  best.nanosPerRead = 1e300;
  std::vector<std::uint8_t> buffer(std::size_t(entries) * tbCacheEntryBytes());
  for (int round = 0; round < rounds; ++round) {
    tbForgetRegistration();
    tbRegisterTables(dir.c_str());
    tbInitCache(buffer.data(), buffer.size());
    for (const Read& r : warmup) tbReadEntry(id, r.side, r.index);
    Figures f;
    const auto start = std::chrono::steady_clock::now();
    for (const Read& r : reads) {
      const TbValue v = tbReadEntry(id, r.side, r.index);
      f.sum += v;
      f.misses += v == TbNoValue;
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    f.nanosPerRead = took.count() / double(reads.size());
    if (f.nanosPerRead < best.nanosPerRead) best = f;
  }
  tbForgetRegistration();
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = joinPath(programDirectory(argv[0]), "TB"), table = "kqk";
  std::uint64_t probes = 200000, rounds = 3, seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (toolArgs::isHelp(argv[i])) {
      usage(stdout);
      return 0;
    }
    const bool known = a == "--dir" || a == "--table" || a == "--probes" || a == "--rounds" || a == "--seed";
    if (!known) {
      std::fprintf(stderr, "probebench: unknown argument '%s'\n", a.c_str());
      usage(stderr);
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "probebench: %s needs a value\n", a.c_str());
      return 2;
    }
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--dir") dir = v, ok = *v != '\0';
    else if (a == "--table") table = v;
    else if (a == "--probes") ok = readNumber(v, 1000, 100000000, probes);
    else if (a == "--rounds") ok = readNumber(v, 1, 100, rounds);
    else ok = readNumber(v, 0, UINT32_MAX, seed);
    if (!ok) {
      std::fprintf(stderr, "probebench: bad value '%s' for %s\n", v, a.c_str());
      return 2;
    }
  }
  const int id = tableOf(table);
  if (!id) {
    std::fprintf(stderr, "probebench: no table is called '%s'\n", table.c_str());
    return 2;
  }
  const TbDescriptor& d = tbDescriptors[id];
  if (d.flags & TbExtents) {
    std::fprintf(stderr, "probebench: %s is stored in extents; take a table of one file per side\n", table.c_str());
    return 2;
  }

  // The plain files, and their compressed copies in a scratch directory.
  const int sides = (d.flags & TbSymmetric) ? 1 : 2;
  std::string scratch = (std::filesystem::temp_directory_path() / "probebench-XXXXXX").string();
  if (!mkdtemp(scratch.data())) {
    std::fprintf(stderr, "probebench: cannot make a scratch directory: %s\n", std::strerror(errno));
    return 1;
  }
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "probebench: %s\n", why.c_str());
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return 1;
  };
  std::uint64_t plainBytes = 0, packedBytes = 0, blocks = 0;
  for (int side = 0; side < sides; ++side) {
    const std::string name = tbBaseFileName(id, side, 0);
    std::ifstream in(joinPath(dir, name), std::ios::binary);
    if (!in) return fail("cannot read " + joinPath(dir, name) + " (make it with: tbgen " + table + " --dir " + dir + ")");
    const std::vector<std::uint8_t> plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::uint64_t expected = d.length[side] * ((d.flags & TbWideEntries) ? 2 : 1);
    if (plain.size() != expected)
      return fail(joinPath(dir, name) + " holds " + std::to_string(plain.size()) + " bytes, not " +
                  std::to_string(expected));
    std::vector<std::uint8_t> packed;
    std::string error;
    if (!tbCompressBuffer(plain.data(), plain.size(), packed, error)) return fail(name + ": " + error);
    std::ofstream out(joinPath(scratch, name + ".emd"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
    if (!out.flush()) return fail("cannot write " + joinPath(scratch, name + ".emd"));
    plainBytes += plain.size();
    packedBytes += packed.size();
    blocks += (plain.size() + TbBlockBytes - 1) / TbBlockBytes;
  }

  // Hits: random entries of either side. Misses: each read in another block than the one before.
  const std::uint64_t perBlock = (d.flags & TbWideEntries) ? TbBlockBytes / 2 : TbBlockBytes;
  std::mt19937_64 rng(seed);
  std::vector<Read> hits(probes), misses(probes), everyBlock;
  for (Read& r : hits) {
    r.side = int(rng() % sides);
    r.index = rng() % d.length[r.side];
  }
  Read previous{-1, 0};
  for (Read& r : misses) {
    do {
      r.side = int(rng() % sides);
      r.index = rng() % d.length[r.side];
    } while (r.side == previous.side && r.index / perBlock == previous.index / perBlock);
    previous = r;
  }
  for (int side = 0; side < sides; ++side)
    for (std::uint64_t i = 0; i < d.length[side]; i += perBlock) everyBlock.push_back({side, i});

  const std::uint32_t all = std::uint32_t(blocks + 16);
  const int r = int(rounds);
  const Figures plainHit = measure(dir, id, all, hits, everyBlock, r);
  const Figures plainMiss = measure(dir, id, 1, misses, {}, r);
  const Figures packedHit = measure(scratch, id, all, hits, everyBlock, r);
  const Figures packedMiss = measure(scratch, id, 1, misses, {}, r);
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);

  std::printf("%s: %" PRIu64 " bytes in %" PRIu64 " blocks, compressed %" PRIu64 " bytes; %" PRIu64
              " reads per measurement, best of %d\n",
              table.c_str(), plainBytes, blocks, packedBytes, probes, r);
  const struct {
    const char* what;
    const Figures& f;
  } rows[] = {{"plain, cached", plainHit},
              {"plain, uncached", plainMiss},
              {"compressed, cached", packedHit},
              {"compressed, uncached", packedMiss}};
  for (const auto& row : rows)
    std::printf("%-22s %10.1f ns per read  (%" PRIu64 " without a value)\n", row.what, row.f.nanosPerRead,
                row.f.misses);
  if (plainHit.sum != packedHit.sum || plainMiss.sum != packedMiss.sum || plainHit.misses != packedHit.misses ||
      plainMiss.misses != packedMiss.misses) {
    std::fprintf(stderr, "probebench: the plain and the compressed table gave different values\n");
    return 1;
  }
  std::printf("probebench %s: plain cached %.1f, plain uncached %.1f, compressed cached %.1f, "
              "compressed uncached %.1f ns per read\n",
              table.c_str(), plainHit.nanosPerRead, plainMiss.nanosPerRead, packedHit.nanosPerRead,
              packedMiss.nanosPerRead);
  return 0;
}
