// The 32-bit checksum that guards the directory and the blocks of a compressed tablebase file.
#pragma once

#include <cstddef>
#include <cstdint>

// Table-driven, least significant bit first, polynomial 0xEDB88320, but unlike the common CRC-32 the
// table steps XOR the polynomial when the bit shifted out is 0, the value starts at 0 and the result is
// not inverted. Every compressed file depends on exactly this variant.
uint32_t blockChecksum(const void* bytes, size_t length);

// The 256 table entries behind it (built at compile time, so there is nothing to initialise).
const uint32_t* blockChecksumTable();
