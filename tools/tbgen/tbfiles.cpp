// Solved tables written as, and read back from, the engine's tablebase files.
#include "tools/tbgen/tbfiles.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <map>

#include "tablebase/descriptors.h"
#include "tablebase/indextables.h"
#include "tools/tbcompress/tbcompress.h"
#include "tools/toolfiles/toolfiles.h"

namespace tbgen {

namespace {

// The result is false in every case, so a caller can write `return fail(...)`. `error` may be
// null, and an empty `why` clears the caller's text, which readExtent uses to say that no file is
// there.
bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool wide(const TbDescriptor& d) { return d.flags & TbWideEntries; }

// The two square lists of a position in the table's own colours: the first side's men in `white`.
// Men of one type stand in their slots by increasing board square (a8 first), as the probe fills them.
void squareLists(const Material& m, const int* sq, SquareList& white, SquareList& black) {
  // Slots of men that this table does not have stay 0.
  std::memset(&white, 0, sizeof white);
  std::memset(&black, 0, sizeof black);
  SquareList* lists[2] = {&white, &black};
  for (int side = 0; side < 2; ++side) {
    (*lists[side])[TbKingSlot] = sq[side];
    for (int type = PawnMan; type <= QueenMan; ++type) {
      // Men 0 and 1 are the kings, so the search starts at 2. At most three men of one type and
      // side are taken, which is also the size of `found`.
      int found[3], n = 0;
      for (int k = 2; k < m.size(); ++k)
        if (m.men[k].side == side && m.men[k].type == type && n < 3) found[n++] = sq[k];
      // An insertion sort on square ^ 56, which flips the rank because squares here count from a1
      // = 0. Of the squares 8 (a2) and 48 (a7) the keys are 48 and 8, so a7 takes the first slot.
      // Two positions that differ only by swapping equal men thus give the same lists.
      for (int a = 1; a < n; ++a)
        for (int b = a; b > 0 && (found[b] ^ 56) < (found[b - 1] ^ 56); --b) std::swap(found[b], found[b - 1]);
      for (int j = 0; j < n; ++j) (*lists[side])[tbFirstSlot(type) + j] = found[j];
    }
  }
}

// The en passant target square of a node, on the table's own board: the square behind the pawn
// that advanced, where the capturer lands.
int epTarget(const EpNode& n) { return n.side == 0 ? 40 + n.file : 16 + n.file; }

// Counts the bytes of a whole side over all its extents; readSide subtracts the start of each
// extent from it.
uint64_t entryBytes(const TbDescriptor& d, int side) { return d.length[side] * (wide(d) ? 2 : 1); }

// The cast to int16_t brings back the sign of a wide entry: the bytes 0x02, 0x80 form 0x8002,
// which is -32766, checkmated. The index is not checked here, so callers compare it with the
// length first.
int32_t entryValue(const std::vector<uint8_t>& bytes, bool isWide, uint64_t index) {
  if (isWide) return int16_t(uint16_t(bytes[2 * index] | (bytes[2 * index + 1] << 8)));
  return valueOfByte(int8_t(bytes[index]));
}

// Extent e of a side: its first byte and its size.
uint64_t extentStart(int e) { return uint64_t(e) * TbExtentBytes; }

// Written whole under a temporary name and renamed into place; `others` are the files the table is
// made from and its other files, which this one may not be.
bool writeFile(const std::string& path, const uint8_t* data, uint64_t size, const std::vector<std::string>& others,
               std::string* error) {
  std::string why;
  if (writeOutputFile(path, data, size_t(size), others, why)) return true;
  return fail(error, why);
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail(error, "cannot open " + path + ": " + std::strerror(errno));
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  // An empty file is no error here and gives an empty vector; readExtent compares the size with
  // the one it expects.
  out.resize(ec ? 0 : size_t(size));
  const bool ok = !ec && (out.empty() || std::fread(out.data(), 1, out.size(), f) == out.size());
  std::fclose(f);
  if (!ok) return fail(error, "cannot read " + path);
  return true;
}

}  // namespace

// A linear search by exact name. Table ids run from 1 to TbTableCount inclusive, so entry 0 is not
// looked at.
const TbDescriptor* descriptorOf(const std::string& name) {
  for (int id = 1; id <= TbTableCount; ++id)
    if (name == tbDescriptors[id].name) return &tbDescriptors[id];
  return nullptr;
}

// The inverse of codeOfValue. Code 6 is a win in 3 and gives 32764; code 7 is a loss in 3 and
// gives -32763; code 1 is checkmate, -32766.
int32_t valueOfCode(Code c) {
  if (c == 0) return 0;
  return codeIsWin(c) ? 32767 - codeMoves(c) : codeMoves(c) - 32766;
}

// Wins become even codes and losses odd ones, with 0 kept for draws. When the result is false, `c`
// is left as it was.
bool codeOfValue(int32_t v, Code& c) {
  if (v == 0) {
    c = 0;
    return true;
  }
  if (v > 0) {
    const int32_t n = 32767 - v;  // win in n moves: 2n - 1 plies
    // Accepts wins in 1 to 127 moves. NoValue gives n = 0 and is refused, and so is a wide entry
    // that holds 127, where n would be 32640.
    if (n < 1 || 2 * n > 255) return false;
    c = Code(2 * n);
    return true;
  }
  const int32_t n = v + 32766;  // loss in n moves: 2n plies
  // Here n = 0 is allowed, as the side to move may already be checkmated; the largest is 127, code
  // 255.
  if (n < 0 || 2 * n + 1 > 255) return false;
  c = Code(2 * n + 1);
  return true;
}

// The bytes -126 to 126 follow one rule on each side of 0: 126 gives 32766, a win in 1, and -126
// gives -32766, checkmated. The two bytes below that range would fall outside the values in use,
// so they carry one more win and one more loss.
int32_t valueOfByte(int8_t b) {
  if (b == 0) return 0;
  if (b == -128) return 32640;
  if (b == -127) return -32640;
  return b > 0 ? b + 32640 : b - 32640;
}

// Of the values that codeOfValue accepts, only -32639, a loss in 127 moves, is refused. The result
// is never the byte 127, which lets tableBytes use IllegalEntry as its mark for entries not
// written yet.
bool byteOfValue(int32_t v, int8_t& b) {
  if (v == 0) {
    b = 0;
  } else if (v >= 32641 && v <= 32766) {
    b = int8_t(v - 32640);
  } else if (v >= -32766 && v <= -32641) {
    b = int8_t(v + 32640);
  } else if (v == 32640) {
    b = -128;
  } else if (v == -32640) {
    b = -127;
  } else {
    return false;
  }
  return true;
}

namespace {
// The fixed entries of kppkp's side 1, as the engine's entry reader has them.
constexpr int KppkpId = 36;
// Entry indices in the file order of side 1, as its index function returns them, not position
// numbers of the solver.
constexpr uint64_t KppkpFixed[] = {56'802'428, 56'811'076, 56'849'992, 56'858'640, 59'592'489, 67'775'659, 71'071'628};
// 127 - 32766, a loss in 127 moves: one more than byteOfValue can store.
constexpr int32_t KppkpFixedValue = -32639;
}  // namespace

int32_t fixedEntryValue(const TbDescriptor& d, int side, uint64_t index) {
  if (d.id != KppkpId || side != 1) return NoValue;
  return std::find(std::begin(KppkpFixed), std::end(KppkpFixed), index) != std::end(KppkpFixed) ? KppkpFixedValue
                                                                                                  : NoValue;
}

bool tableBytes(const Table& t, const TbDescriptor& d, int side, int threads, std::vector<uint8_t>& bytes,
                EntryCounts* counts, std::string* error) {
  const Material& m = t.material;
  const IndexFunction fn = d.indexFunction[side];
  tbInitIndexTables();
  const bool isWide = wide(d);
  const uint64_t length = d.length[side];
  // Entries start as the mark; no value that is written equals it, so an entry still holding it is
  // not written yet. Byte entries go straight into the file's bytes, wide ones are laid out at the end.
  std::vector<uint16_t> wideEntries(isWide ? size_t(length) : 0, IllegalEntry);
  bytes.assign(isWide ? 0 : size_t(length), uint8_t(IllegalEntry));
  std::mutex mutex;  // guards what follows
  std::map<uint64_t, int32_t> tooLong;  // entries whose value no byte holds
  EntryCounts found;
  std::string problem;
  std::atomic<bool> failed{false};
  auto report = [&](const std::string& what, const int* sq, int toMove, int file) {
    std::lock_guard<std::mutex> lock(mutex);
    if (failed.exchange(true)) return false;
    problem = what + " for " + m.name + " side " + std::to_string(toMove) + " position";
    for (int k = 0; k < m.size(); ++k) {
      problem += ' ';
      problem += std::to_string(sq[k]);
    }
    if (file >= 0) problem += " en passant file " + std::to_string(file);
    return false;
  };
  auto put = [&](uint64_t index, Code c, const int* sq, int toMove, int file) {
    if (index >= length) return report("index " + std::to_string(index) + " at or past the length", sq, toMove, file);
    const int32_t v = valueOfCode(c);
    int8_t b = 0;
    if (isWide) {
      uint16_t before = IllegalEntry;
      if (std::atomic_ref<uint16_t>(wideEntries[size_t(index)]).compare_exchange_strong(before, uint16_t(v)) ||
          before == uint16_t(v))
        return true;
    } else if (byteOfValue(v, b)) {
      uint8_t before = IllegalEntry;
      if (std::atomic_ref<uint8_t>(bytes[size_t(index)]).compare_exchange_strong(before, uint8_t(b)) ||
          before == uint8_t(b))
        return true;
    } else {
      std::lock_guard<std::mutex> lock(mutex);
      const auto [it, fresh] = tooLong.emplace(index, v);
      if (fresh || it->second == v) return true;
      failed = true;
      problem = "positions of different values share entry " + std::to_string(index) + " of " + m.name;
      return false;
    }
    return report("positions of different values share entry " + std::to_string(index), sq, toMove, file);
  };
  const int n = m.size();
  parallelFor(threads, t.positions, 1 << 14, [&](uint64_t lo, uint64_t hi) {
    int sq[6];
    SquareList white, black;
    for (uint64_t i = lo; i < hi && !failed; ++i) {
      plainSquares(i, sq, n);
      if (!isLegal(m, sq, side)) continue;
      squareLists(m, sq, white, black);
      put(fn(white, black, TbNoSquare, 0), t.codes[side][i], sq, side, -1);
    }
  });
  for (size_t e = 0; e < t.epNodes.size() && !failed; ++e) {
    const EpNode& node = t.epNodes[e];
    if (node.side != side) continue;
    int sq[6];
    SquareList white, black;
    plainSquares(node.index, sq, n);
    squareLists(m, sq, white, black);
    put(fn(white, black, epTarget(node), 0), t.epCodes[e], sq, side, node.file);
  }
  for (const auto& [index, v] : tooLong) {
    if (!failed && bytes[size_t(index)] != IllegalEntry) {
      failed = true;
      problem = "positions of different values share entry " + std::to_string(index) + " of " + m.name;
    }
    ++(fixedEntryValue(d, side, index) == v ? found.fixed : found.unstorable);
  }
  if (failed) return fail(error, problem);
  // The reader gives its fixed entries without looking at the file: each must be what was solved.
  if (d.id == KppkpId && side == 1)
    for (uint64_t index : KppkpFixed) {
      const auto it = tooLong.find(index);
      const int32_t v = it != tooLong.end() ? it->second : index < length ? valueOfByte(int8_t(bytes[index])) : NoValue;
      if (v != KppkpFixedValue) ++found.fixedWrong;
    }
  if (isWide) {
    bytes.resize(size_t(length) * 2);
    for (uint64_t i = 0; i < length; ++i) {
      bytes[2 * i] = uint8_t(wideEntries[i] & 255);
      bytes[2 * i + 1] = uint8_t(wideEntries[i] >> 8);
    }
  }
  if (counts) *counts = found;
  return true;
}

// Element e of the result is extent e. writeTable and readSide rely on this order to work out
// which bytes belong to each file.
std::vector<std::string> tableFiles(const TbDescriptor& d, int side, const std::string& dir, bool compressed) {
  std::string base = dir;
  if (!base.empty() && base.back() != '/') base += '/';
  base += d.name;
  const char* suffix = side == 0 ? ".nbw" : ".nbb";
  std::vector<std::string> names;
  const int extents = tbExtentCount(d, side);
  for (int e = 0; e < extents; ++e) {
    std::string name = base;
    // One character numbers the extent: 0 to 9, then letters, so extent 10 is "a". A table without
    // the flag gets no such part in its name.
    if (d.flags & TbExtents) name += std::string(".") + "0123456789abcdefghijklmnopqrstuvwxyz"[e];
    name += suffix;
    if (compressed) name += ".emd";
    names.push_back(name);
  }
  return names;
}

// Looks only at names, not at sizes or contents. Each extent may be plain or compressed
// independently of the others, and a symmetric table needs the files of side 0 alone.
bool tableFilesExist(const std::string& name, const std::string& dir) {
  const TbDescriptor* d = descriptorOf(name);
  if (!d) return false;
  for (int side = 0; side < ((d->flags & TbSymmetric) ? 1 : 2); ++side) {
    const std::vector<std::string> plain = tableFiles(*d, side, dir, false), packed = tableFiles(*d, side, dir, true);
    for (size_t e = 0; e < plain.size(); ++e)
      if (!std::filesystem::exists(plain[e]) && !std::filesystem::exists(packed[e])) return false;
  }
  return true;
}

namespace {

// A symmetric table has one file; its second index function must find in it, for every position of
// the other side to move, the value that position has.
bool checkMirroredSide(const Table& t, const TbDescriptor& d, const std::vector<uint8_t>& bytes, int threads,
                       std::string* error) {
  const Material& m = t.material;
  const IndexFunction fn = d.indexFunction[1];
  const bool isWide = wide(d);
  // All ones stands for "nothing found", as an index of that size is past any table length. The
  // threads also poll it to stop early.
  std::atomic<uint64_t> firstBad{~uint64_t(0)};
  parallelFor(threads, t.positions, 1 << 14, [&](uint64_t lo, uint64_t hi) {
    int sq[6];
    SquareList white, black;
    for (uint64_t i = lo; i < hi && firstBad == ~uint64_t(0); ++i) {
      plainSquares(i, sq, m.size());
      if (!isLegal(m, sq, 1)) continue;
      squareLists(m, sq, white, black);
      const uint64_t index = fn(white, black, TbNoSquare, 0);
      // The index is compared with the length of side 0, whose file is the only one, before
      // entryValue reads from it.
      if (index >= d.length[0] || entryValue(bytes, isWide, index) != valueOfCode(t.codes[1][i])) firstBad = index;
    }
  });
  if (firstBad == ~uint64_t(0)) return true;
  return fail(error, m.name + ": the second side's index " + std::to_string(firstBad) +
                         " does not find the value of its position in the first side's file");
}

// The plain bytes of one extent from its file, plain or compressed; false with an empty error
// when neither file is there.
bool readExtent(const std::string& plain, const std::string& packed, uint64_t expected, std::vector<uint8_t>& out,
                std::string* error) {
  std::string path = plain;
  if (!std::filesystem::exists(plain)) {
    if (!std::filesystem::exists(packed)) return fail(error, "");
    path = std::filesystem::temp_directory_path() / ("tbgen-" + std::to_string(getpid()) + ".plain");
    std::string why;
    const int watch = watchScratchFile(path);
    const bool ok = tbDecompressFile(packed, path, why);
    if (ok) readFile(path, out, error);
    std::remove(path.c_str());
    forgetScratchFile(watch);
    if (!ok) return fail(error, packed + ": " + why);
    path = packed;
  } else if (!readFile(path, out, error)) {
    return false;
  }
  if (out.size() != expected)
    return fail(error, path + " holds " + std::to_string(out.size()) + " bytes, not " + std::to_string(expected));
  return true;
}

}  // namespace

bool writeTable(const Table& t, const std::string& dir, bool compress, int threads, WriteReport* report,
                std::string* error) {
  const TbDescriptor* d = descriptorOf(t.material.name);
  if (!d) return fail(error, "no table is called " + t.material.name);
  WriteReport r;
  const int sides = (d->flags & TbSymmetric) ? 1 : 2;
  // Files that a link could make one with the file written: those of the tables this one is made
  // from, and its own others.
  std::vector<std::string> related;
  std::vector<std::string> tables = successorTables(t.material);
  tables.push_back(t.material.name);
  for (const std::string& name : tables)
    if (const TbDescriptor* s = descriptorOf(name))
      for (int side = 0; side < 2; ++side)
        for (bool packed : {false, true})
          for (const std::string& f : tableFiles(*s, side, dir, packed)) related.push_back(f);
  auto others = [&](const std::string& path) {
    std::vector<std::string> list;
    for (const std::string& f : related)
      if (f != path) list.push_back(f);
    return list;
  };
  for (int side = 0; side < sides; ++side) {
    std::vector<uint8_t> bytes;
    EntryCounts counts;
    if (!tableBytes(t, *d, side, threads, bytes, &counts, error)) return false;
    if ((d->flags & TbSymmetric) && !checkMirroredSide(t, *d, bytes, threads, error)) return false;
    r.entries.add(counts);
    r.bytes += bytes.size();
    const std::vector<std::string> names = tableFiles(*d, side, dir, compress);
    for (size_t e = 0; e < names.size(); ++e) {
      const uint64_t start = extentStart(int(e));
      const uint64_t size = std::min<uint64_t>(bytes.size() - start, TbExtentBytes);
      if (compress) {
        std::vector<uint8_t> packed;
        std::string why;
        if (!tbCompressBuffer(bytes.data() + start, size_t(size), packed, why))
          return fail(error, names[e] + ": " + why);
        if (!writeFile(names[e], packed.data(), packed.size(), others(names[e]), error)) return false;
      } else if (!writeFile(names[e], bytes.data() + start, size, others(names[e]), error)) {
        return false;
      }
      r.files.push_back(names[e]);
    }
  }
  if (report) *report = r;
  return true;
}

namespace {

// The plain bytes of one side of a table from dir (side 0 for a symmetric table's second side).
bool readSide(const TbDescriptor& d, int side, const std::string& dir, std::vector<uint8_t>& bytes, std::string* error) {
  const std::vector<std::string> plain = tableFiles(d, side, dir, false), packed = tableFiles(d, side, dir, true);
  const uint64_t total = entryBytes(d, side);
  bytes.clear();
  for (size_t e = 0; e < plain.size(); ++e) {
    std::vector<uint8_t> extent;
    const uint64_t start = extentStart(int(e));
    if (!readExtent(plain[e], packed[e], std::min<uint64_t>(total - start, TbExtentBytes), extent, error))
      return false;
    bytes.insert(bytes.end(), extent.begin(), extent.end());
  }
  return true;
}

// Turns entries read from files back into codes; the first position without one is kept as the error.
class Decoder {
 public:
  // Keeps references only: the material, the descriptor and the array of two byte vectors must
  // outlive the decoder.
  Decoder(const Material& m, const TbDescriptor& d, const std::vector<uint8_t>* bytes) : m_(m), d_(d), bytes_(bytes) {}

  // Called from many threads at once, each with its own `out`, which stays unchanged when the
  // entry gives no code.
  void decode(const int* sq, int side, int epSquare, Code& out) {
    SquareList white, black;
    squareLists(m_, sq, white, black);
    const uint64_t index = d_.indexFunction[side](white, black, epSquare, 0);
    // The index function is that of the side to move even for a symmetric table; only the file and
    // its length are those of side 0.
    const int fileSide = (d_.flags & TbSymmetric) ? 0 : side;
    Code c = 0;
    // The length check comes first because entryValue does not make one. An entry of 127, byte or
    // wide, is refused by codeOfValue and so ends up as the error below.
    if (index < d_.length[fileSide] && codeOfValue(entryValue(bytes_[fileSide], wide(d_), index), c)) {
      out = c;
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!bad_.exchange(true))
      why_ = m_.name + ": entry " + std::to_string(index) + " of side " + std::to_string(side) +
             " holds no value for a legal position";
  }
  bool bad() const { return bad_; }
  // To be read after the parallel loop has ended, since the text is written under a mutex that
  // this does not take.
  const std::string& why() const { return why_; }

 private:
  const Material& m_;
  const TbDescriptor& d_;
  const std::vector<uint8_t>* bytes_;
  std::atomic<bool> bad_{false};
  std::mutex mutex_;
  std::string why_;
};

}  // namespace

bool readTable(const Material& m, const std::string& dir, int threads, Table& t, std::string* error) {
  const TbDescriptor* d = descriptorOf(m.name);
  if (!d) return fail(error, "no table is called " + m.name);
  const bool symmetric = d->flags & TbSymmetric;
  std::vector<uint8_t> bytes[2];
  for (int side = 0; side < (symmetric ? 1 : 2); ++side)
    if (!readSide(*d, side, dir, bytes[side], error)) return false;
  tbInitIndexTables();
  t = Table();
  t.material = m;
  t.positions = uint64_t(1) << (6 * m.size());
  for (int side = 0; side < 2; ++side) t.codes[side].assign(t.positions, 0);
  buildEpNodes(t, threads);
  Decoder decoder(m, *d, bytes);
  parallelFor(threads, t.positions, 1 << 14, [&](uint64_t lo, uint64_t hi) {
    int sq[6];
    for (uint64_t i = lo; i < hi && !decoder.bad(); ++i) {
      plainSquares(i, sq, m.size());
      for (int side = 0; side < 2; ++side)
        if (isLegal(m, sq, side)) decoder.decode(sq, side, TbNoSquare, t.codes[side][i]);
    }
  });
  for (size_t e = 0; e < t.epNodes.size() && !decoder.bad(); ++e) {
    int sq[6];
    plainSquares(t.epNodes[e].index, sq, m.size());
    decoder.decode(sq, t.epNodes[e].side, epTarget(t.epNodes[e]), t.epCodes[e]);
  }
  if (decoder.bad()) return fail(error, decoder.why());
  return true;
}

bool readSlices(const Material& m, const std::string& dir, int threads, const std::vector<SliceKey>& keys, Table& t,
                std::string* error) {
  const TbDescriptor* d = descriptorOf(m.name);
  if (!d) return fail(error, "no table is called " + m.name);
  const bool symmetric = d->flags & TbSymmetric;
  std::vector<uint8_t> bytes[2];
  for (int side = 0; side < 2; ++side) {
    const bool used = std::any_of(keys.begin(), keys.end(), [&](const SliceKey& k) {
      return (symmetric ? 0 : k.side) == side;
    });
    if (used && !readSide(*d, side, dir, bytes[side], error)) return false;
  }
  tbInitIndexTables();
  t = Table();
  t.material = m;
  t.positions = uint64_t(1) << (6 * m.size());
  Decoder decoder(m, *d, bytes);
  for (const SliceKey& key : keys) {
    Slice slice{key, std::vector<Code>(sliceLength(m.size()), 0)};
    parallelFor(threads, slice.codes.size(), 1 << 14, [&](uint64_t lo, uint64_t hi) {
      int sq[6];
      for (uint64_t j = lo; j < hi && !decoder.bad(); ++j) {
        sliceSquares(j, sq, m.size(), key);
        if (isLegal(m, sq, key.side)) decoder.decode(sq, key.side, TbNoSquare, slice.codes[j]);
      }
    });
    if (decoder.bad()) return fail(error, decoder.why());
    t.slices.push_back(std::move(slice));
  }
  return true;
}

}  // namespace tbgen
