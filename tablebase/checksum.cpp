// The block checksum of compressed tablebase files.
#include "tablebase/checksum.h"

#include <array>

namespace {

// Folding each input byte through a 256-entry table built at compile time gives the checksum, so
// no start-up call is needed and an empty input yields 0.
constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    for (int step = 0; step < 8; ++step) v = (v & 1) ? v >> 1 : (v >> 1) ^ 0xEDB88320u;
    table[i] = v;
  }
  return table;
}

constexpr std::array<uint32_t, 256> table = makeTable();
// Index 255 shifts out eight 1 bits, so no step XORs and its entry is 0.
static_assert(table[0] == 0x2D02EF8Du && table[255] == 0);

constexpr uint32_t step(uint32_t value, uint8_t byte) { return (value >> 8) ^ table[(value ^ byte) & 0xFF]; }

// Eight bytes at a time. Eight steps from value v over bytes b0..b7 depend only on v XOR (b0..b3 read
// low byte first) and b4..b7, and do so affinely: the result is the XOR of one entry per byte of
// those eight, wide[k][x] being the steps from 0 over x at byte k and zeros elsewhere, with the
// constant the zeros alone give (wide[k][0] for every k) cancelled in all tables but the first.
// A cache miss of a compressed block runs this over up to 8 KiB, one step per byte being latency
// bound.
constexpr std::array<std::array<uint32_t, 256>, 8> makeWide() {
  std::array<std::array<uint32_t, 256>, 8> wide{};
  for (int k = 0; k < 8; ++k)
    for (uint32_t x = 0; x < 256; ++x) {
      uint32_t v = 0;
      for (int i = 0; i < 8; ++i) v = step(v, i == k ? uint8_t(x) : 0);
      wide[k][x] = v;
    }
  const uint32_t zeros = wide[0][0];
  for (int k = 1; k < 8; ++k)
    for (uint32_t& e : wide[k]) e ^= zeros;
  return wide;
}

constexpr std::array<std::array<uint32_t, 256>, 8> wide = makeWide();

}  // namespace

uint32_t blockChecksum(const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t value = 0;
  for (; length >= 8; length -= 8, p += 8) {
    const uint32_t x = value ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    value = wide[0][x & 0xFF] ^ wide[1][(x >> 8) & 0xFF] ^ wide[2][(x >> 16) & 0xFF] ^ wide[3][x >> 24] ^
            wide[4][p[4]] ^ wide[5][p[5]] ^ wide[6][p[6]] ^ wide[7][p[7]];
  }
  for (; length > 0; --length) value = step(value, *p++);
  return value;
}

const uint32_t* blockChecksumTable() { return table.data(); }
