// Tablebase block cache: look-up through the buckets of a table side, eviction of the least recently
// used block, and the fill of an entry from a plain or compressed file opened on first use.
//
// Locks: a bucket's lock before lruLock; a side's lock before the pool's lock. No side lock is taken
// while a bucket lock or lruLock is held, and nobody waits for a bucket lock while holding lruLock.
#include "tablebase/cache.h"

#include <algorithm>

#include "tablebase/decoder.h"
#include "tablebase/descriptors.h"

namespace {

struct TbCache {
  std::uint8_t* buffer = nullptr;
  std::uint32_t entryCount = 0;
  TbCacheEntry* entries = nullptr;
  TbCacheEntry* lruHead = nullptr;  // most recently used
  TbCacheEntry* lruTail = nullptr;
  TbCacheEntry* freeList = nullptr;
  Lock lruLock;  // the recency list, the free list and every entry's lru links
};
TbCache cache;

struct DecodePool {
  Lock lock;
  DecodeBlock* slot[TbDecodePoolSlots] = {};
};
DecodePool pool;

// Caller holds lruLock.
void lruUnlink(TbCacheEntry* e) {
  if (e->lruPrev) e->lruPrev->lruNext = e->lruNext;
  else cache.lruHead = e->lruNext;
  if (e->lruNext) e->lruNext->lruPrev = e->lruPrev;
  else cache.lruTail = e->lruPrev;
  e->lruNext = e->lruPrev = nullptr;
}
void lruPushHead(TbCacheEntry* e) {
  e->lruPrev = nullptr;
  e->lruNext = cache.lruHead;
  if (cache.lruHead) cache.lruHead->lruPrev = e;
  else cache.lruTail = e;
  cache.lruHead = e;
}
void freePush(TbCacheEntry* e) {
  e->lruPrev = nullptr;
  e->lruNext = cache.freeList;
  cache.freeList = e;
}

// Caller holds the bucket's lock.
void chainUnlink(TbCacheBucket& bucket, TbCacheEntry* e) {
  if (e->chainPrev) e->chainPrev->chainNext = e->chainNext;
  else bucket.head = e->chainNext;
  if (e->chainNext) e->chainNext->chainPrev = e->chainPrev;
  e->chainNext = e->chainPrev = nullptr;
}
void chainPushHead(TbCacheBucket& bucket, TbCacheEntry* e) {
  e->chainPrev = nullptr;
  e->chainNext = bucket.head;
  if (bucket.head) bucket.head->chainPrev = e;
  bucket.head = e;
}

int entryByte(const TbCacheEntry* e, std::uint32_t offset) {
  if (offset >= std::uint32_t(e->validBytes)) return TbNoValue;
  return int(std::int8_t(e->data[offset]));
}

// An entry that belongs to the calling thread alone: a free one, or the least recently used block
// taken out of its chain. Null when every entry is being filled by other threads.
TbCacheEntry* takeEntry() {
  cache.lruLock.lock();
  for (;;) {
    if (TbCacheEntry* e = cache.freeList) {
      cache.freeList = e->lruNext;
      cache.lruLock.unlock();
      e->lruNext = nullptr;
      return e;
    }
    TbCacheEntry* victim = cache.lruTail;
    if (!victim) {
      cache.lruLock.unlock();
      return nullptr;
    }
    const int id = victim->tableId, side = victim->side;
    const std::uint32_t bucketIndex = victim->block % TbBucketCount;
    cache.lruLock.unlock();

    TbCacheBucket& bucket = tbDescriptors[id].buckets[side][bucketIndex];
    bucket.lock.lock();
    cache.lruLock.lock();
    // The tail may have changed hands while no lock was held; its fields are only read while it
    // is still the tail, when its filler has published them.
    if (cache.lruTail == victim && victim->tableId == id && victim->side == side &&
        victim->block % TbBucketCount == bucketIndex) {
      lruUnlink(victim);
      cache.lruLock.unlock();
      chainUnlink(bucket, victim);
      bucket.lock.unlock();
      return victim;
    }
    bucket.lock.unlock();  // lruLock stays held: the loop reads the lists afresh
  }
}

DecodeBlock* takeDecodeBlock(int& slot) {
  LockGuard<Lock> guard(pool.lock);
  for (int i = 0; i < TbDecodePoolSlots; ++i)
    if (DecodeBlock* d = pool.slot[i]) {
      pool.slot[i] = nullptr;
      slot = i;
      return d;
    }
  return nullptr;
}

void returnDecodeBlock(DecodeBlock* d, int slot) {
  LockGuard<Lock> guard(pool.lock);
  pool.slot[slot] = d;
}

enum class Fill { Done, Transient, Permanent };

// Opens the extent's file under the side's lock (held on entry and on return).
Fill openExtent(TbDescriptor& table, int side, int extent, FileHandle& file) {
  Lock& sideLock = table.lock[side];
  file = table.file[side][extent];
  if (file != InvalidFile) return Fill::Done;
  const char* path = tbExtentPath(table, side, extent);
  if (!path) return Fill::Permanent;
  file = openFileReadOnly(path);
  if (file == InvalidFile) {
    if (!isTransientOpenError(lastSystemError())) return Fill::Permanent;
    // Too many files open: close all of ours and try once more.
    sideLock.unlock();
    tbCloseFiles();
    sideLock.lock();
    file = table.file[side][extent];
    if (file != InvalidFile) return Fill::Done;  // another thread opened it meanwhile
    file = openFileReadOnly(path);
    if (file == InvalidFile)
      return isTransientOpenError(lastSystemError()) ? Fill::Transient : Fill::Permanent;
  }
  table.file[side][extent] = file;
  return Fill::Done;
}

// Reads block `block` of the side into the entry, which belongs to this thread alone.
Fill fillEntry(TbDescriptor& table, int side, std::uint32_t block, TbCacheEntry* e) {
  const bool extents = table.flags & TbExtents;
  const int extent = extents ? int(block >> TbExtentBlockBits) : 0;
  const std::uint32_t fileBlock = extents ? block & ((1u << TbExtentBlockBits) - 1) : block;
  if (extent >= TbMaxExtents) return Fill::Transient;

  Lock& sideLock = table.lock[side];
  sideLock.lock();
  FileHandle file;
  const Fill opened = openExtent(table, side, extent, file);
  if (opened != Fill::Done) {
    sideLock.unlock();
    return opened;
  }
  const BlockDecoder* decoder = table.decoder[side][extent];
  if (!decoder) {
    const std::int64_t got = readFileAt(file, e->data, TbBlockBytes, std::uint64_t(fileBlock) * TbBlockBytes);
    sideLock.unlock();
    if (got < 0) return Fill::Permanent;
    e->validBytes = std::int32_t(got);  // a short last block: the rest has no value
    return Fill::Done;
  }

  int slot = 0;
  DecodeBlock* d = takeDecodeBlock(slot);
  if (!d) {
    sideLock.unlock();
    return Fill::Transient;
  }
  int rc = decodeBlockInit(d, e->data);
  if (!rc) rc = decodeBlockLoad(d, *decoder, file, int(fileBlock));
  sideLock.unlock();
  // Expanding needs no lock, so threads decompress different blocks at the same time. The load has
  // compared the stored bytes with their checksum, so damage in the file is seen before decoding;
  // the plain bytes' checksum would be a second pass over 8 KiB per miss, so it is not asked for.
  if (!rc) rc = decodeBlockExpand(d, *decoder, d->plainSize, 0);
  const int plain = d->plainSize;
  returnDecodeBlock(d, slot);
  if (rc) return Fill::Permanent;
  e->validBytes = plain;
  return Fill::Done;
}

}  // namespace

std::uint32_t tbCacheEntryCount() { return cache.entryCount; }

int tbCacheReadByte(int id, int side, std::uint32_t block, std::uint32_t offset) {
  if (id < 1 || id > TbTableCount || side < 0 || side > 1 || cache.entryCount == 0) return TbNoValue;
  TbDescriptor& table = tbDescriptors[id];
  TbCacheBucket* buckets = table.buckets[side];
  if (!buckets) return TbNoValue;
  TbCacheBucket& bucket = buckets[block % TbBucketCount];

  bucket.lock.lock();
  for (TbCacheEntry* e = bucket.head; e; e = e->chainNext) {
    if (e->block != block) continue;
    cache.lruLock.lock();
    if (e != cache.lruHead) {
      lruUnlink(e);
      lruPushHead(e);
    }
    cache.lruLock.unlock();
    if (e != bucket.head) {
      chainUnlink(bucket, e);
      chainPushHead(bucket, e);
    }
    const int value = entryByte(e, offset);
    bucket.lock.unlock();
    return value;
  }
  bucket.lock.unlock();

  TbCacheEntry* e = takeEntry();
  if (!e) return TbNoValue;  // every entry is being filled elsewhere
  e->tableId = id;
  e->side = side;
  e->block = block;
  e->validBytes = 0;
  const Fill filled = fillEntry(table, side, block, e);
  if (filled != Fill::Done) {
    LockGuard<Lock> guard(cache.lruLock);
    // Only a lasting failure disables the extent; its path text stays valid for any reader.
    if (filled == Fill::Permanent) {
      const bool extents = table.flags & TbExtents;
      const int extent = extents ? int(block >> TbExtentBlockBits) : 0;
      if (extent < TbMaxExtents) tbClearExtentPath(table, side, extent);
    }
    freePush(e);
    return TbNoValue;
  }

  bucket.lock.lock();
  cache.lruLock.lock();
  lruPushHead(e);
  chainPushHead(bucket, e);
  const int value = entryByte(e, offset);
  bucket.lock.unlock();
  cache.lruLock.unlock();
  return value;
}

TbValue tbReadEntry(int id, int side, std::uint64_t index) {
  if (id < 1 || id > TbTableCount || side < 0 || side > 1) return TbNoValue;
  const TbDescriptor& table = tbDescriptors[id];
  if (table.flags & TbSymmetric) side = 0;
  if (cache.entryCount == 0 || !table.buckets[side]) return TbNoValue;
  // An index function given a position outside its domain may point anywhere; past the end of
  // the side nothing is read (and nothing costs the side its registration).
  if (index >= table.length[side]) return TbNoValue;

  if (table.flags & TbWideEntries) {
    const std::uint32_t block = std::uint32_t(index >> 12);
    const std::uint32_t offset = 2 * std::uint32_t(index & 4095);
    const int lo = tbCacheReadByte(id, side, block, offset);
    if (lo == TbNoValue) return TbNoValue;
    const int hi = tbCacheReadByte(id, side, block, offset + 1);
    if (hi == TbNoValue) return TbNoValue;
    return hi * 256 + (lo & 255);
  }
  if (id == 36 && side == 1) {
    // Seven kppkp entries with Black to move hold a value their file cannot store.
    static constexpr std::uint64_t fixed[] = {56'802'428, 56'811'076, 56'849'992, 56'858'640,
                                              59'592'489, 67'775'659, 71'071'628};
    if (std::find(std::begin(fixed), std::end(fixed), index) != std::end(fixed)) return -32639;
  }
  const int b = tbCacheReadByte(id, side, std::uint32_t(index >> 13), std::uint32_t(index & 8191));
  return b == TbNoValue ? TbNoValue : tbByteValue(b);
}

void tbCloseFiles() {
  if (cache.entryCount == 0) return;
  for (int id = 1; id <= TbTableCount; ++id)
    for (int side = 0; side < 2; ++side) {
      TbDescriptor& table = tbDescriptors[id];
      LockGuard<Lock> guard(table.lock[side]);
      for (FileHandle& f : table.file[side])
        if (f != InvalidFile) {
          closeFile(f);
          f = InvalidFile;
        }
    }
}

void tbResetCache() {
  if (cache.entryCount == 0) return;
  tbCloseFiles();
  const std::uint32_t n = cache.entryCount;
  cache.entries = reinterpret_cast<TbCacheEntry*>(cache.buffer);
  std::uint8_t* data = cache.buffer + std::size_t(n) * sizeof(TbCacheEntry);
  for (std::uint32_t k = 0; k < n; ++k) {
    TbCacheEntry& e = cache.entries[k];
    e = TbCacheEntry{};
    e.data = data + std::size_t(k) * TbCacheDataBytes;
    e.lruNext = k + 1 < n ? &cache.entries[k + 1] : nullptr;
  }
  cache.freeList = &cache.entries[0];
  // The bucket locks are made once with their arrays and never made again.
  for (int id = 1; id <= TbTableCount; ++id)
    for (TbCacheBucket* buckets : tbDescriptors[id].buckets)
      if (buckets)
        for (int i = 0; i < TbBucketCount; ++i) buckets[i].head = nullptr;
  cache.lruHead = cache.lruTail = nullptr;
}

bool tbInitCache(void* buffer, std::uint64_t bytes) {
  tbCloseFiles();
  cache.lruHead = cache.lruTail = nullptr;
  if (bytes < sizeof(TbCacheEntry)) {
    cache.entryCount = 0;
    return false;
  }
  cache.buffer = static_cast<std::uint8_t*>(buffer);
  const std::uint64_t n = bytes / tbCacheEntryBytes();
  cache.entryCount = std::uint32_t(std::min<std::uint64_t>(n, UINT32_MAX));
  tbResetCache();
  return true;
}

int tbFillDecodePool() {
  LockGuard<Lock> guard(pool.lock);
  for (DecodeBlock*& d : pool.slot)
    if (!d)
      if (int rc = decodeBlockAlloc(&d)) return rc;
  return 0;
}
