// Tablebase descriptors: the square lists and index-function type that every table shares, the
// record of each of the 440 tables (fixed facts and the run-time state of registration and the
// block cache), and the look-ups by id: index function and registration state of a table side.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/platform.h"

// Tablebase squares: a1 = 0, b1 = 1, ..., h8 = 63 (a board square s is s ^ 56); 127 is none.
constexpr int TbNoSquare = 127;

// The men of one side: slots 0-2 pawns, 3-5 knights, 6-8 bishops, 9-11 rooks, 12-14 queens,
// 15 the king. Men of one type fill their slots from the first on, unused slots hold 0.
struct SquareList {
  std::int32_t squares[16];
  std::int32_t& operator[](int slot) { return squares[slot]; }
  std::int32_t operator[](int slot) const { return squares[slot]; }
};

constexpr int TbKingSlot = 15;
// First slot of a piece type (pawn 1 .. queen 5).
constexpr int tbFirstSlot(int pieceType) { return (pieceType - 1) * 3; }

// The entry number of a position in one table side. `white` holds the men of the side the material
// name lists first, `black` the other's; epSquare is the en passant target square or 127; invert is
// 1 when the colours were swapped (tables with pawns then turn every square top to bottom).
using IndexFunction = std::uint64_t (*)(const SquareList& white, const SquareList& black, int epSquare,
                                        int invert);

enum : std::uint32_t {
  TbSymmetric = 1,    // both sides have the same men: only the side-0 file exists
  TbWideEntries = 2,  // entries are signed 16-bit, low byte first
  TbExtents = 4,      // each side is cut into extent files of 2^31 bytes
};

constexpr int TbTableCount = 440;
constexpr int TbMaxExtents = 18;
constexpr std::uint64_t TbExtentBytes = std::uint64_t(1) << 31;

struct BlockDecoder;   // one compressed file's header and directory
struct TbCacheBucket;  // one of the 32 block-cache buckets of a table side

// Per side and extent, the file open for reading, or InvalidFile.
using TbFiles = std::array<std::array<FileHandle, TbMaxExtents>, 2>;
constexpr TbFiles tbNoFiles() {
  TbFiles files{};
  for (auto& side : files)
    for (FileHandle& f : side) f = InvalidFile;
  return files;
}

struct TbDescriptor {
  // Fixed facts.
  std::int32_t id;
  std::uint32_t flags;
  IndexFunction indexFunction[2];  // side 0 White to move, side 1 Black to move; null only for record 0
  char name[8];
  std::uint64_t length[2];  // entries of each side

  // Run-time state, empty at start. Registration fills it before any probe. A path is never freed:
  // the block cache clears it (atomically, so probes that test it need no lock) when its file fails.
  // A symmetric table keeps its paths, files and decoders on side 0 only.
  std::atomic<const char*> path[2][TbMaxExtents] = {};
  Lock lock[2] = {};  // guards the side's files and every read from them
  TbFiles file = tbNoFiles();
  BlockDecoder* decoder[2][TbMaxExtents] = {};  // null for a plain file
  TbCacheBucket* buckets[2] = {};               // 32 per side once a file of it is registered
};

// Ids 1 to 440 are the tables; record 0 ("kk") is never registered and no material leads to it.
extern TbDescriptor tbDescriptors[TbTableCount + 1];

// Number of men, kings included, of table `id`.
constexpr int tbMenOfTable(int id) { return id > 145 ? 6 : id > 35 ? 5 : id > 5 ? 4 : 3; }

// The index function of a table side; null for a bad id or side.
IndexFunction tbIndexFunction(int id, int side);

// Number of files of a side: one, or with TbExtents one per started 2^31 bytes.
int tbExtentCount(const TbDescriptor& table, int side);

// True when some extent of the side has a path (a symmetric table looks at side 0's paths).
bool tbIsRegistered(int id, int side);

// The registered path of one extent, or null. The text must live until the program ends.
inline const char* tbExtentPath(const TbDescriptor& table, int side, int extent) {
  return table.path[side][extent].load(std::memory_order_acquire);
}
inline void tbSetExtentPath(TbDescriptor& table, int side, int extent, const char* path) {
  table.path[side][extent].store(path, std::memory_order_release);
}
// The extent counts as unregistered from now on; its text stays valid for readers already holding it.
inline void tbClearExtentPath(TbDescriptor& table, int side, int extent) {
  table.path[side][extent].store(nullptr, std::memory_order_release);
}
