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

}  // namespace

uint32_t blockChecksum(const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) value = (value >> 8) ^ table[(value ^ p[i]) & 0xFF];
  return value;
}

const uint32_t* blockChecksumTable() { return table.data(); }
