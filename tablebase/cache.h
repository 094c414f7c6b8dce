// Tablebase entry reading: the block cache that all threads share, the lazy opening of table files,
// plain and compressed blocks, and the pool of decode blocks for compressed files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

struct DecodeBlock;

// The value of one entry for the side to move: 0 draw, above 0 a win, below 0 a loss.
using TbValue = std::int32_t;
constexpr TbValue TbNoValue = 32767;  // also: the entry could not be read

constexpr int TbBlockBytes = 8192;
constexpr int TbCacheDataBytes = 8228;  // a block and room the decompressor may write past its end
constexpr int TbBucketCount = 32;
constexpr int TbExtentBlockBits = 18;  // a side with extents holds 2^18 blocks per file
// Every search thread may decompress at once, so the pool holds one block per possible thread.
constexpr int TbDecodePoolSlots = 16;

struct TbCacheEntry {
  std::int32_t tableId;
  std::int32_t side;
  std::uint32_t block;
  std::int32_t validBytes;  // bytes the file gave for the block; entries past them have no value
  TbCacheEntry* lruNext;    // toward older entries; also links the free list
  TbCacheEntry* lruPrev;
  TbCacheEntry* chainNext;
  TbCacheEntry* chainPrev;
  std::uint8_t* data;
};

// One of the 32 buckets of a table side: block b belongs to bucket b & 31. The chain holds the
// side's cached blocks of the bucket, most recently used first; the lock guards it and the reading
// of its entries' data.
struct TbCacheBucket {
  Lock lock;
  TbCacheEntry* head = nullptr;
};

// The stored byte of an 8-bit table as a value.
constexpr TbValue tbByteValue(int b) {
  if (b == 0) return 0;
  if (b > 0) return b + 32640;
  if (b == -127) return -32640;
  if (b == -128) return 32640;
  return b - 32640;
}

// The value of entry `index` of a table side; symmetric tables are read from side 0. TbNoValue when
// there is no cache, the side is not registered, the index is at or past the side's length, or the
// entry cannot be read.
TbValue tbReadEntry(int id, int side, std::uint64_t index);
// The signed byte at `offset` of a block of the side, or TbNoValue.
int tbCacheReadByte(int id, int side, std::uint32_t block, std::uint32_t offset);

// Sets the cache up on a buffer of `bytes`; false when it has no room for one entry record.
bool tbInitCache(void* buffer, std::uint64_t bytes);
// Empties the cache: every entry free, every chain of every registered side empty.
void tbResetCache();
// Closes every open table file; nothing while the cache has no entries.
void tbCloseFiles();
// Number of cache entries (0: no cache), and what one entry takes of a buffer.
std::uint32_t tbCacheEntryCount();
constexpr std::size_t tbCacheEntryBytes() { return sizeof(TbCacheEntry) + TbCacheDataBytes; }

// Gives every empty slot of the decode-block pool a block; 0 or the decoder's error code.
int tbFillDecodePool();
