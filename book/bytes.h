// Little-endian numbers in the book and learning files, read and written byte by byte so that
// the files mean the same on every machine.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t readLE16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

inline uint32_t readLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t readLE64(const unsigned char* p) { return uint64_t(readLE32(p)) | uint64_t(readLE32(p + 4)) << 32; }

inline void writeLE16(unsigned char* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void writeLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline void writeLE64(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// IEEE-754 single precision, little-endian.
inline float readLEFloat(const unsigned char* p)
{
    const uint32_t bits = readLE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void writeLEFloat(unsigned char* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    writeLE32(p, bits);
}
