// Writer of compressed tablebase files: code construction, bit streams, directory, block parsing and
// the whole-file compressor and decompressor.
#include "tools/tbcompress/tbcompress.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "tablebase/checksum.h"
#include "tablebase/decoder.h"
#include "tools/toolfiles/toolfiles.h"

// ---------------------------------------------------------------- codes

TbCode tbMakeCode(const std::vector<uint8_t>& lengths) {
  TbCode code;
  code.lengths = lengths;
  code.codes.assign(lengths.size(), 0);
  uint32_t counts[TbMaxCodeLength + 1] = {};
  int used = 0;
  for (uint8_t l : lengths) {
    ++counts[l];
    used += l != 0;
  }
  // With one used symbol there is nothing to tell apart, so putSymbol() writes no bits for it.
  code.single = used == 1;
  // Canonical: by length, then by symbol, as the reader assigns them.
  uint32_t next[TbMaxCodeLength + 1] = {};
  uint32_t c = 0;
  for (int l = 1; l <= TbMaxCodeLength; ++l) {
    // Each length starts where the codes of the length before ended, shifted left by one bit.
    // Lengths 1, 2, 2 give the codes 0, 10 and 11: c is 0 for length 1, then (0 + 1) << 1 = 2 for
    // length 2.
    c = (c + (l > 1 ? counts[l - 1] : 0)) << 1;
    next[l] = c;
  }
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) code.codes[s] = next[lengths[s]]++;
  return code;
}

// Builds a Huffman tree and returns each symbol's depth in it, 0 for a symbol that does not occur.
// A tree deeper than maxLength is thrown away and built again from flatter weights. The limit has
// to leave room for a balanced tree of the used symbols, 2^maxLength of them at most, or the loop
// cannot end. A lone symbol gets length 1.
std::vector<uint8_t> tbHuffmanLengths(const std::vector<uint64_t>& frequencies, int maxLength) {
  std::vector<uint8_t> lengths(frequencies.size(), 0);
  std::vector<int> used;
  for (size_t i = 0; i < frequencies.size(); ++i)
    if (frequencies[i]) used.push_back(int(i));
  if (used.empty()) return lengths;
  if (used.size() == 1) {
    lengths[size_t(used[0])] = 1;
    return lengths;
  }
  std::vector<uint64_t> weight(frequencies);
  const size_t u = used.size();
  for (;;) {
    // Ties go to the lower symbol number, so equal counts give the same lengths on every run.
    std::sort(used.begin(), used.end(),
              [&](int x, int y) { return weight[size_t(x)] != weight[size_t(y)] ? weight[size_t(x)] < weight[size_t(y)] : x < y; });
    // Two queues: the sorted leaves 0..u-1 and the inner nodes u.. in the order they are made.
    std::vector<uint64_t> w(2 * u - 1);
    std::vector<size_t> parent(2 * u - 1, 0);
    for (size_t i = 0; i < u; ++i) w[i] = weight[size_t(used[i])];
    size_t leaf = 0, inner = u, made = u;
    // Takes the lighter of the two queue heads, the leaf on a tie. Inner nodes are made in rising
    // order of weight, so both queues stay sorted and no heap is needed.
    auto take = [&]() {
      if (leaf < u && (inner >= made || w[leaf] <= w[inner])) return leaf++;
      return inner++;
    };
    while (made < 2 * u - 1) {
      size_t x = take(), y = take();
      w[made] = w[x] + w[y];
      parent[x] = parent[y] = made;
      ++made;
    }
    std::vector<int> depth(2 * u - 1, 0);
    int deepest = 0;
    // A parent is made after its children and so has the higher index; walking down from the root
    // at 2u - 2 finds each parent's depth ready.
    for (size_t i = 2 * u - 1; i-- > 0;) {
      if (i != 2 * u - 2) depth[i] = depth[parent[i]] + 1;
      if (i < u) deepest = std::max(deepest, depth[i]);
    }
    if (deepest <= maxLength) {
      for (size_t i = 0; i < u; ++i) lengths[size_t(used[i])] = uint8_t(depth[i]);
      return lengths;
    }
    // Flatten the frequencies and try again; this ends, at worst with a balanced tree.
    for (int s : used) weight[size_t(s)] = (weight[size_t(s)] + 1) / 2;
  }
}

// ---------------------------------------------------------------- bit writer

void TbBitWriter::put(uint32_t value, int bits) {
  // Wide values go out in two parts, high bits first, so the accumulator holds at most 7 left-over
  // bits and 16 new ones.
  if (bits > 16) {
    put(value >> 16, bits - 16);
    put(value & 0xFFFF, 16);
    return;
  }
  if (bits == 0) return;
  // Bits are packed from the top of each byte, and bits of value above the given width are
  // dropped. After put(5, 3) and put(1, 6) the accumulator is 101000001: the byte 0xA0 leaves and
  // a single 1 stays pending.
  acc_ = acc_ << bits | (value & ((1u << bits) - 1));
  pending_ += bits;
  while (pending_ >= 8) {
    bytes_.push_back(uint8_t(acc_ >> (pending_ - 8)));
    pending_ -= 8;
  }
  acc_ &= (1u << pending_) - 1;
}

// Returns false, with nothing written, for a symbol outside the code or without a code word. A
// single-symbol code returns true and also writes nothing.
bool TbBitWriter::putSymbol(const TbCode& code, int symbol) {
  if (symbol < 0 || size_t(symbol) >= code.lengths.size() || code.lengths[size_t(symbol)] == 0) return false;
  if (!code.single) put(code.codes[size_t(symbol)], code.lengths[size_t(symbol)]);
  return true;
}

// Fills the last byte with zero bits on the right and moves the bytes out. A writer that got no
// bits returns an empty vector, which compressBlocks() has to allow for.
std::vector<uint8_t> TbBitWriter::finish() {
  if (pending_ > 0) bytes_.push_back(uint8_t(acc_ << (8 - pending_)));
  acc_ = 0;
  pending_ = 0;
  return std::move(bytes_);
}

// ---------------------------------------------------------------- code-length lists

void tbWriteCodeLengths(TbBitWriter& writer, const uint8_t* lengths, int count) {
  int largest = 0;
  for (int i = 0; i < count; ++i) largest = std::max<int>(largest, lengths[i]);
  if (largest == 0) {
    // A first bit of 1 says that the whole list is zero, and nothing follows it.
    writer.put(1, 1);
    return;
  }
  writer.put(0, 1);

  // Short lists are written directly. Longer ones are written with two small codes, whose own
  // lengths form a list of exactly this size, so the recursive call below goes one level deep and
  // ends here.
  if (count <= 2 * TbSmallCodeSymbols) {
    // The width is the smallest that holds the largest length: 5 needs 3 bits.
    int width = 0;
    while ((1 << width) <= largest) ++width;
    writer.put(uint32_t(width), 5);
    for (int i = 0; i < count;) {
      if (lengths[i]) {
        writer.put(lengths[i], width);
        ++i;
        continue;
      }
      // A zero carries a 4-bit count of the zeros in its run, less one. Twenty zeros are written
      // as a run of 16 (count 15) and a run of 4 (count 3).
      int zeros = 1;
      while (zeros < 16 && i + zeros < count && lengths[i + zeros] == 0) ++zeros;
      writer.put(0, width);
      writer.put(uint32_t(zeros - 1), 4);
      i += zeros;
    }
    return;
  }

  // Symbols of code A: a length (0-31), or a run of one (32 + length) whose count code B gives.
  struct Item {
    int a;
    int b;  // -1: no run
    // The offset within a long run's class, written as raw bits after the code B symbol.
    uint32_t extra;
    int extraBits;
  };
  std::vector<Item> items;
  std::vector<uint64_t> freqA(TbSmallCodeSymbols, 0), freqB(TbSmallCodeSymbols, 0);
  for (int i = 0; i < count;) {
    int value = lengths[i];
    int run = 1;
    while (i + run < count && lengths[i + run] == value) ++run;
    // Runs of one or two are written out length by length; from three on, one symbol of each code
    // replaces them, with 3 to 33 mapped to code B symbols 1 to 31.
    if (run >= 3) {
      Item item{32 + value, 0, 0, 0};
      if (run <= 33) {
        item.b = run - 2;
      } else {
        // From 34 on, symbol 32 + k covers the values of run - 33 from 2^k to 2^(k+1) - 1, with
        // the offset in k extra bits. A run of 40 gives 7, so k = 2, the symbol is 34 and the
        // extra value 3.
        int k = 0;
        while ((2 << k) <= run - 33) ++k;
        item.b = 32 + k;
        item.extra = uint32_t(run - 33 - (1 << k));
        item.extraBits = k;
      }
      items.push_back(item);
      ++freqA[size_t(item.a)];
      ++freqB[size_t(item.b)];
      i += run;
    } else {
      for (int j = 0; j < run; ++j) items.push_back(Item{value, -1, 0, 0});
      freqA[size_t(value)] += uint64_t(run);
      i += run;
    }
  }
  // The limit of 15 keeps every length of these two codes within 4 bits in the short list. Without
  // runs, code B is all zeros and no item asks for it.
  std::vector<uint8_t> lengthsA = tbHuffmanLengths(freqA, 15);
  std::vector<uint8_t> lengthsB = tbHuffmanLengths(freqB, 15);
  uint8_t small[2 * TbSmallCodeSymbols];
  std::copy(lengthsA.begin(), lengthsA.end(), small);
  std::copy(lengthsB.begin(), lengthsB.end(), small + TbSmallCodeSymbols);
  // The lengths of both codes go ahead of the items, since a reader has to rebuild the codes
  // before it can read any item.
  tbWriteCodeLengths(writer, small, 2 * TbSmallCodeSymbols);
  TbCode codeA = tbMakeCode(lengthsA), codeB = tbMakeCode(lengthsB);
  for (const Item& item : items) {
    writer.putSymbol(codeA, item.a);
    if (item.b >= 0) {
      writer.putSymbol(codeB, item.b);
      writer.put(item.extra, item.extraBits);
    }
  }
}

// ---------------------------------------------------------------- blocks

int tbMatchSymbol(int slot, uint32_t length, uint32_t& extra, int& extraBits) {
  int c;
  if (length <= 15) {
    c = int(length) - 1;
    extra = 0;
    extraBits = 0;
  } else {
    // From 16 on, class 14 + k covers the values of length - 14 from 2^k to 2^(k+1) - 1, with the
    // offset in k extra bits. Length 20 gives 6, so k = 2, the class is 16 and the extra value 2.
    int k = 1;
    while ((uint32_t(2) << k) <= length - 14) ++k;
    c = 14 + k;
    extra = length - 14 - (uint32_t(1) << k);
    extraBits = k;
  }
  // Symbols 0 to 255 are the literals, and after them each slot owns 32 symbols. Slot 2 with
  // length 5 gives 256 + 64 + 4 = 324.
  return 256 + slot * 32 + c;
}

// Returns false at the first token whose symbol has no code word, which can happen since the block
// code is built from selected blocks. The writer then holds a partial stream that the caller must
// discard.
bool tbWriteTokens(TbBitWriter& writer, const TbCode& code, const std::vector<TbToken>& tokens) {
  for (const TbToken& t : tokens) {
    if (!t.match) {
      if (!writer.putSymbol(code, t.literal)) return false;
      continue;
    }
    uint32_t extra;
    int extraBits;
    if (!writer.putSymbol(code, tbMatchSymbol(t.slot, t.length, extra, extraBits))) return false;
    writer.put(extra, extraBits);
  }
  return true;
}

// ---------------------------------------------------------------- header and directory

namespace {

// Our own banner in the required shape: 58 printable characters, CR LF, four zero bytes.
const char BannerText[] = "Tolvex 10.4 QX compressed tablebase";

void putBigEndian32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x >> 24);
  v[at + 1] = uint8_t(x >> 16);
  v[at + 2] = uint8_t(x >> 8);
  v[at + 3] = uint8_t(x);
}

}  // namespace

// Lays out the header, two checksums per block, the bit stream of sizes and distances, the code
// lengths, and a checksum over all of it. The total length depends on the number of blocks and the
// length of the code-length stream, not on the sizes or checksums entered, so compressBlocks() can
// measure it before it knows them.
std::vector<uint8_t> tbBuildDirectory(const TbDirectory& d) {
  const int a = d.log2BlockSize;
  const uint32_t mask = (uint32_t(1) << a) - 1;
  const size_t n = d.storedSizes.size();
  TbBitWriter sizes;
  // The mask turns the size of a full block into 0: with a = 13, 8192 & 8191 is 0.
  for (uint32_t s : d.storedSizes) sizes.put(s & mask, a);
  sizes.put(d.lastPlainSize & mask, a);
  for (uint32_t x : d.distances) sizes.put(x & mask, a);
  std::vector<uint8_t> sizeStream = sizes.finish();

  const size_t s = TbHeaderBytes + 8 * n + sizeStream.size() + d.codeLengthStream.size() + 4;
  std::vector<uint8_t> out(s, 0);
  std::fill_n(out.begin(), 58, uint8_t(' '));
  std::copy(BannerText, BannerText + sizeof BannerText - 1, out.begin());
  out[58] = '\r';
  out[59] = '\n';
  putBigEndian32(out, 64, uint32_t(s));
  out[70] = uint8_t(a);
  out[71] = TbDistanceCount;
  putBigEndian32(out, 72, uint32_t(n));
  out[76] = 0x00;
  out[77] = 0x40;
  out[78] = 0x01;
  out[79] = 0xF5;
  for (size_t i = 0; i < 2 * n; ++i) putBigEndian32(out, TbHeaderBytes + 4 * i, i < d.checksums.size() ? d.checksums[i] : 0);
  size_t at = TbHeaderBytes + 8 * n;
  std::copy(sizeStream.begin(), sizeStream.end(), out.begin() + long(at));
  at += sizeStream.size();
  std::copy(d.codeLengthStream.begin(), d.codeLengthStream.end(), out.begin() + long(at));
  // This has to come last, because it covers every byte before it.
  putBigEndian32(out, s - 4, blockChecksum(out.data(), s - 4));
  return out;
}

// ---------------------------------------------------------------- parsing

namespace {

constexpr int BlockBytes = TbCompressBlockBytes;
// Written to the header as the block size, so it must stay the base-2 logarithm of BlockBytes.
constexpr int Log2BlockBytes = 13;
constexpr int64_t MaxFileBytes = (int64_t(1) << 31) - 1;  // block offsets are 31-bit numbers
constexpr int CostUnit = 16;                               // costs in sixteenths of a bit

using Distances = std::array<uint32_t, TbDistanceCount>;

// Estimated bits of each block-code symbol.
struct CostModel {
  int32_t symbol[TbBlockSymbols];
};

// The clamp keeps each symbol at one bit or more, so no literal or match looks free. 2.5 bits
// become 40.
int32_t bitsToCost(double bits) { return int32_t(std::lround(std::clamp(bits, 1.0, 31.0) * CostUnit)); }

// A symbol's cost is log2(total / count): one that makes up an eighth of all symbols costs 3 bits,
// stored as 48.
CostModel costsFromCounts(const std::vector<uint64_t>& counts) {
  CostModel m;
  uint64_t total = 0;
  for (uint64_t c : counts) total += c;
  double all = double(std::max<uint64_t>(total, 1));
  for (int s = 0; s < TbBlockSymbols; ++s)
    m.symbol[s] = counts[size_t(s)] ? bitsToCost(std::log2(all / double(counts[size_t(s)])))
                                   : bitsToCost(std::log2(all) + 4);  // unseen: dear, not impossible
  return m;
}

// The starting values mean that no match is worth taking: a match has to save more than 0 to
// replace them, and slot -1 tells parse() to write a literal.
struct Candidate {
  int32_t savings = 0;
  int slot = -1;
  uint32_t length = 0;
};

// Literals and matches for one block, by lazy matching on the cost model: at each position the match
// that saves most against literals, unless a better one starts at the next position.
class BlockParser {
 public:
  BlockParser(const Distances& distances, const CostModel& costs) : distances_(distances), costs_(costs) {
    for (int s = 0; s < TbDistanceCount; ++s) {
      // When a distance fills several slots, the first one gets all its matches, so their counts
      // are not split over symbols that mean the same.
      duplicate_[s] = false;
      for (int t = 0; t < s; ++t) duplicate_[s] = duplicate_[s] || distances[size_t(t)] == distances[size_t(s)];
    }
  }

  // Returns the estimated cost of the tokens.
  int64_t parse(const uint8_t* p, uint32_t m, std::vector<TbToken>& tokens) {
    tokens.clear();
    prefix_[0] = 0;
    // prefix_[i] is the cost of the first i bytes as literals, so best() prices any stretch with
    // one subtraction. The array limits m to BlockBytes.
    for (uint32_t i = 0; i < m; ++i) prefix_[i + 1] = prefix_[i] + costs_.symbol[p[i]];
    int64_t cost = 0;
    uint32_t i = 0;
    Candidate current = best(p, m, 0);
    while (i < m) {
      // A match of 32 bytes or more is taken at once. A shorter one is compared with the best
      // match one byte on: if that saves 90 against 60, p[i] becomes a literal and the later match
      // becomes current, and may be displaced in the same way.
      if (current.slot >= 0 && current.length < 32 && i + 1 < m) {
        Candidate next = best(p, m, i + 1);
        if (next.savings > current.savings) {
          tokens.push_back(TbToken::lit(p[i]));
          cost += costs_.symbol[p[i]];
          ++i;
          current = next;
          continue;
        }
      }
      if (current.slot < 0) {
        tokens.push_back(TbToken::lit(p[i]));
        cost += costs_.symbol[p[i]];
        ++i;
      } else {
        tokens.push_back(TbToken::copy(current.slot, current.length));
        cost += matchCost(current.slot, current.length);
        i += current.length;
      }
      if (i < m) current = best(p, m, i);
    }
    return cost;
  }

 private:
  int32_t matchCost(int slot, uint32_t length) const {
    uint32_t extra;
    int bits;
    int symbol = tbMatchSymbol(slot, length, extra, bits);
    return costs_.symbol[symbol] + bits * CostUnit;
  }

  // Tries each slot at position i and returns the match that saves most, the lowest slot on a tie.
  // A distance greater than i would reach back before the block, so matches stay inside it.
  Candidate best(const uint8_t* p, uint32_t m, uint32_t i) const {
    Candidate c;
    for (int s = 0; s < TbDistanceCount; ++s) {
      uint32_t d = distances_[size_t(s)];
      if (d == 0 || d > i || duplicate_[s] || p[i] != p[i - d]) continue;
      // The length may exceed the distance, so that the copy reads bytes it has itself produced:
      // distance 1 covers a whole run of one value.
      uint32_t length = 1;
      while (i + length < m && p[i + length] == p[i + length - d]) ++length;
      int32_t savings = prefix_[i + length] - prefix_[i] - matchCost(s, length);
      if (savings > c.savings) c = Candidate{savings, s, length};
    }
    return c;
  }

  // The parser keeps references, so the distances and costs must outlive it.
  const Distances& distances_;
  const CostModel& costs_;
  bool duplicate_[TbDistanceCount];
  int32_t prefix_[BlockBytes + 1];
};

void countTokens(const std::vector<TbToken>& tokens, std::vector<uint64_t>& counts) {
  for (const TbToken& t : tokens) {
    if (!t.match) {
      ++counts[t.literal];
      continue;
    }
    uint32_t extra;
    int bits;
    ++counts[size_t(tbMatchSymbol(t.slot, t.length, extra, bits))];
  }
}

using ReadBlock = std::function<bool(uint64_t block, uint8_t* buffer, uint32_t bytes)>;
using WriteAt = std::function<bool(uint64_t offset, const uint8_t* data, size_t bytes)>;

// The distances that greedy matching over the sample blocks (at any distance, found through chains of
// three-byte hashes) used most, weighted by the bytes they saved.
Distances chooseDistances(const std::vector<std::vector<uint8_t>>& sample) {
  std::vector<uint64_t> weight(BlockBytes, 0);
  // head holds the newest position for each hash, and previous links a position to the next older
  // one with the same hash; -1 ends the chain.
  std::vector<int32_t> head(1 << 16), previous(BlockBytes);
  for (const auto& block : sample) {
    const uint8_t* p = block.data();
    const uint32_t m = uint32_t(block.size());
    // Starting each block with empty chains keeps the matches within one block, as in BlockParser.
    std::fill(head.begin(), head.end(), -1);
    // Reads three bytes, so i + 2 must lie inside the block. Different triples can share a hash,
    // which is why candidates are compared from their first byte.
    auto hash = [&](uint32_t i) { return (uint32_t(p[i]) << 8 ^ uint32_t(p[i + 1]) << 4 ^ p[i + 2]) * 2654435761u >> 16; };
    auto insert = [&](uint32_t i) {
      if (i + 3 > m) return;
      uint32_t h = hash(i);
      previous[i] = head[h];
      head[h] = int32_t(i);
    };
    uint32_t i = 0;
    while (i + 3 <= m) {
      uint32_t bestLength = 0, bestDistance = 0;
      int32_t candidate = head[hash(i)];
      // At most 24 candidates are tried, which bounds the work on repetitive data. They run from
      // newest to oldest, so among equal lengths the shortest distance wins.
      for (int depth = 0; candidate >= 0 && depth < 24; ++depth, candidate = previous[size_t(candidate)]) {
        uint32_t c = uint32_t(candidate), length = 0;
        while (i + length < m && p[c + length] == p[i + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = i - c;
        }
      }
      if (bestLength >= 3) {
        // A match of ten bytes adds 8 to its distance; the two bytes taken off stand for the cost
        // of the match.
        weight[bestDistance] += bestLength - 2;
        // Positions inside the match are entered too, so later matches can begin there.
        for (uint32_t j = 0; j < bestLength; ++j) insert(i + j);
        i += bestLength;
      } else {
        insert(i);
        ++i;
      }
    }
  }
  std::vector<uint32_t> order;
  for (uint32_t d = 1; d < BlockBytes; ++d)
    if (weight[d]) order.push_back(d);
  // The stable sort leaves equal weights in rising order, shorter distance first.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return weight[x] > weight[y]; });
  Distances distances{};
  size_t slots = std::min<size_t>(order.size(), TbDistanceCount);
  for (size_t s = 0; s < slots; ++s) distances[s] = order[s];
  // Fill the other slots with the shortest distances not taken yet.
  for (uint32_t d = 1; slots < TbDistanceCount; ++d)
    if (std::find(distances.begin(), distances.begin() + long(slots), d) == distances.begin() + long(slots))
      distances[slots++] = d;
  return distances;
}

// Reads a sample to settle distances and costs, then goes over the whole input twice: once to
// count symbols for the one block code, once to write the blocks. Both passes use the same parser,
// so read must return the same bytes each time for the counts to fit the tokens. The directory is
// written last, at offset 0, when sizes and checksums are known.
bool compressBlocks(uint64_t size, const ReadBlock& read, const WriteAt& write, const TbCompressOptions& options,
                    TbCompressStats* stats, std::string& error) {
  if (size == 0) {
    error = "nothing to compress: the input is empty";
    return false;
  }
  const uint64_t n = (size + BlockBytes - 1) / BlockBytes;
  if (n > (uint64_t(1) << 28)) {
    error = "input too large for one compressed file";
    return false;
  }
  // With blocks of 8192, 20000 bytes make 3 blocks, the last of 20000 - 16384 = 3616 bytes. An
  // exact multiple leaves a full last block, never an empty one.
  const uint32_t lastPlain = uint32_t(size - (n - 1) * BlockBytes);
  auto plainOf = [&](uint64_t k) { return k == n - 1 ? lastPlain : uint32_t(BlockBytes); };
  std::vector<uint8_t> buffer(BlockBytes);
  std::vector<TbToken> tokens;

  // A sample of up to 32 blocks spread over the file decides the distances and the first costs.
  std::vector<std::vector<uint8_t>> sample;
  const uint64_t samples = std::min<uint64_t>(n, 32);
  for (uint64_t j = 0; j < samples; ++j) {
    // As n is at least samples, no block is taken twice: 100 blocks give 0, 3, 6, 9, 12 and so on
    // up to 96.
    uint64_t k = j * n / samples;
    std::vector<uint8_t> block(plainOf(k));
    if (!read(k, block.data(), uint32_t(block.size()))) {
      error = "cannot read the input";
      return false;
    }
    sample.push_back(std::move(block));
  }

  Distances distances{};
  if (options.distances.empty()) {
    distances = chooseDistances(sample);
  } else {
    if (options.distances.size() != TbDistanceCount) {
      error = "exactly 24 distances are needed";
      return false;
    }
    for (size_t s = 0; s < TbDistanceCount; ++s) {
      // A distance of 0 is accepted and leaves its slot unused, since best() skips it.
      if (options.distances[s] >= uint32_t(BlockBytes)) {
        error = "a distance must lie below the block size";
        return false;
      }
      distances[s] = options.distances[s];
    }
  }

  // Costs: flat at first, then twice refined on the sample's own symbol counts.
  std::vector<uint64_t> counts(TbBlockSymbols, 1);
  for (int round = 0; round < 2; ++round) {
    CostModel costs = costsFromCounts(counts);
    auto parser = std::make_unique<BlockParser>(distances, costs);
    // The model above has already taken its costs from the old counts, so the counts can be
    // cleared to collect this round's.
    std::fill(counts.begin(), counts.end(), 0);
    for (const auto& block : sample) {
      parser->parse(block.data(), uint32_t(block.size()), tokens);
      countTokens(tokens, counts);
    }
  }
  const CostModel costs = costsFromCounts(counts);
  auto parser = std::make_unique<BlockParser>(distances, costs);

  // The block code from every block that looks worth compressing.
  std::fill(counts.begin(), counts.end(), 0);
  for (uint64_t k = 0; k < n; ++k) {
    uint32_t m = plainOf(k);
    if (!read(k, buffer.data(), m)) {
      error = "cannot read the input";
      return false;
    }
    int64_t estimate = parser->parse(buffer.data(), m, tokens);
    // A block whose estimate reaches its plain size will probably be stored plain, so its symbols
    // are kept from shaping the code. For 8192 bytes the bound is 8192 * 8 * 16 = 1048576.
    if (estimate < int64_t(m) * 8 * CostUnit) countTokens(tokens, counts);
  }
  const TbCode code = tbMakeCode(tbHuffmanLengths(counts, TbMaxCodeLength));

  TbDirectory directory;
  directory.log2BlockSize = Log2BlockBytes;
  directory.lastPlainSize = lastPlain;
  directory.distances = distances;
  TbBitWriter lengthsWriter;
  tbWriteCodeLengths(lengthsWriter, code.lengths.data(), TbBlockSymbols);
  directory.codeLengthStream = lengthsWriter.finish();
  directory.storedSizes.assign(size_t(n), 0);
  directory.checksums.assign(size_t(2 * n), 0);
  // The sizes and checksums are still zero here, but the length is already final, and it fixes
  // where the first block goes.
  const uint64_t directoryBytes = tbBuildDirectory(directory).size();

  TbCompressStats st;
  st.plainBytes = size;
  st.blocks = uint32_t(n);
  st.distances = distances;
  for (uint8_t l : code.lengths) st.maxCodeLength = std::max<int>(st.maxCodeLength, l);
  uint64_t position = directoryBytes;
  for (uint64_t k = 0; k < n; ++k) {
    uint32_t m = plainOf(k);
    if (!read(k, buffer.data(), m)) {
      error = "cannot read the input";
      return false;
    }
    parser->parse(buffer.data(), m, tokens);
    TbBitWriter writer;
    bool coded = tbWriteTokens(writer, code, tokens);
    std::vector<uint8_t> stream = writer.finish();
    // A stored size of 0 would read as a whole block: a stream of no bits still takes a byte.
    if (stream.empty()) stream.push_back(0);
    const uint8_t* stored = stream.data();
    size_t storedBytes = stream.size();
    // A block is stored plain if a token had no code word or the stream is not smaller. A coded
    // block is therefore always shorter than its plain size, and the stored size alone tells the
    // two apart.
    if (!coded || storedBytes >= m) {
      stored = buffer.data();
      storedBytes = m;
      ++st.plainBlocks;
    } else {
      for (const TbToken& t : tokens)
        if (t.match) ++st.slotMatches[size_t(t.slot)];
    }
    if (position + storedBytes > uint64_t(MaxFileBytes)) {
      error = "the compressed file would reach 2 GiB, more than its block offsets can address";
      return false;
    }
    if (!write(position, stored, storedBytes)) {
      error = "cannot write the output";
      return false;
    }
    directory.storedSizes[size_t(k)] = uint32_t(storedBytes);
    // The first checksum covers the plain bytes and the second the bytes as stored; for a block
    // stored plain they are equal.
    directory.checksums[size_t(2 * k)] = blockChecksum(buffer.data(), m);
    directory.checksums[size_t(2 * k + 1)] = blockChecksum(stored, storedBytes);
    position += storedBytes;
  }
  std::vector<uint8_t> head = tbBuildDirectory(directory);
  if (!write(0, head.data(), head.size())) {
    error = "cannot write the output";
    return false;
  }
  st.fileBytes = position;
  // The caller's statistics are filled on success and left untouched on failure.
  if (stats) *stats = st;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- whole files

bool tbCompressBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error,
                      const TbCompressOptions& options, TbCompressStats* stats) {
  out.clear();
  ReadBlock read = [&](uint64_t k, uint8_t* buffer, uint32_t bytes) {
    std::memcpy(buffer, data + k * BlockBytes, bytes);
    return true;
  };
  WriteAt write = [&](uint64_t offset, const uint8_t* bytes, size_t count) {
    // The first block lands behind the space for the directory, so this resize leaves zeros in
    // front, which the final write at offset 0 replaces.
    if (out.size() < offset + count) out.resize(size_t(offset + count));
    std::memcpy(out.data() + offset, bytes, count);
    return true;
  };
  return compressBlocks(size, read, write, options, stats, error);
}

namespace {

// Closes the handle at the end of the scope, on every return path. A copy would close the same
// handle twice.
struct FileCloser {
  FileHandle file;
  ~FileCloser() { closeFile(file); }
};

// The input, opened for reading; InvalidFile, with the error, where it cannot be.
FileHandle openInput(const std::string& inPath, std::string& error) {
  FileHandle in = openFileReadOnly(inPath);
  if (in == InvalidFile) error = "cannot open " + inPath + ": " + lastSystemErrorText();
  return in;
}

}  // namespace

bool tbCompressFile(const std::string& inPath, const std::string& outPath, std::string& error,
                    const TbCompressOptions& options, TbCompressStats* stats) {
  const FileHandle in = openInput(inPath, error);
  if (in == InvalidFile) return false;
  FileCloser closeIn{in};
  int64_t size = fileSize(in);
  if (size < 0) {
    error = "cannot read the size of " + inPath + ": " + lastSystemErrorText();
    return false;
  }
  // Written whole under a temporary name, so a failure or a signal leaves a good older file be.
  OutputFile out;
  if (!out.open(outPath, {inPath}, error)) return false;
  std::string writeError;
  ReadBlock read = [&](uint64_t k, uint8_t* buffer, uint32_t bytes) {
    return readFileAt(in, buffer, bytes, k * BlockBytes) == int64_t(bytes);
  };
  WriteAt write = [&](uint64_t offset, const uint8_t* bytes, size_t count) {
    return out.writeAt(offset, bytes, count, writeError);
  };
  if (!compressBlocks(uint64_t(size), read, write, options, stats, error)) {
    if (!writeError.empty()) error = writeError;
    return false;
  }
  return out.commit(error);
}

namespace {

std::string decoderErrorText(int code) {
  const char* kind = "";
  switch (tbErrorKind(code)) {
    case TbErrKindRead: kind = " (read error)"; break;
    case TbErrKindMemory: kind = " (out of memory)"; break;
    case TbErrKindBroken: kind = " (file broken)"; break;
    case TbErrKindState: kind = " (wrong state)"; break;
  }
  return "error " + std::to_string(code) + kind;
}

}  // namespace

bool tbDecompressFile(const std::string& inPath, const std::string& outPath, std::string& error, uint32_t* blocks,
                      uint64_t* plainBytes) {
  const FileHandle in = openInput(inPath, error);
  if (in == InvalidFile) return false;
  FileCloser closeIn{in};
  OutputFile out;
  if (!out.open(outPath, {inPath}, error)) return false;
  BlockDecoder* decoder = nullptr;
  int rc = blockDecoderOpen(&decoder, in, 1);
  if (rc) {
    error = inPath + ": " + decoderErrorText(rc);
    return false;
  }
  std::unique_ptr<BlockDecoder, void (*)(BlockDecoder*)> ownDecoder(decoder, blockDecoderClose);
  if (decoder->blockSize > DecodeBlockInputBytes) {
    error = inPath + ": unsupported block size " + std::to_string(decoder->blockSize);
    return false;
  }
  DecodeBlock* block = nullptr;
  rc = decodeBlockAlloc(&block);
  if (rc) {
    error = decoderErrorText(rc);
    return false;
  }
  std::unique_ptr<DecodeBlock, void (*)(DecodeBlock*)> ownBlock(block, decodeBlockFree);
  uint64_t written = 0;
  std::vector<uint8_t> area(size_t(DecodeBlockInputBytes) + DecodeBlockOutputSlack + 1);
  for (int k = 0; k < decoder->blockCount; ++k) {
    rc = decodeBlockInit(block, area.data());
    if (!rc) rc = decodeBlockLoad(block, *decoder, in, k);
    if (!rc) rc = decodeBlockExpand(block, *decoder, block->plainSize, 1);
    if (rc) {
      error = inPath + ": block " + std::to_string(k) + ": " + decoderErrorText(rc);
      return false;
    }
    if (!out.write(area.data(), size_t(block->plainSize), error)) return false;
    written += uint64_t(block->plainSize);
  }
  if (!out.commit(error)) return false;
  if (blocks) *blocks = uint32_t(decoder->blockCount);
  if (plainBytes) *plainBytes = written;
  return true;
}
