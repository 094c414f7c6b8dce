#pragma once
// The transposition table shared by every search thread and controller.

#include <cstdint>

#include "board/types.h"
#include "platform/platform.h"
#include "search/smplock.h"

class Board;
struct Statistics;

// Bound types of an entry (flags bits 0-2); other values carry only a move.
enum HashBound { NoBound = 0, ExactBound = 2, UpperBound = 3, LowerBound = 4 };

// Scores of this magnitude or more are mate scores in the table.
constexpr int HashMateBound = 9800;

struct HashEntry {
    int16_t scoreValue = 0;
    uint16_t depthValue = 0;
    uint8_t flags = 0;        // bits 0-2 bound, 3-4 age, 5 PV, 6 in check, 7 forced
    int8_t from = 127;        // 127: no move
    int8_t to = 127;
    uint8_t promotion = 7;
    uint64_t key = 0;         // 0 marks an empty slot

    HashEntry() = default;
    HashEntry(uint64_t key, int depth, int age, int type, int inCheck, int score, int pvFlag, Move move);

    void setContents(int score, int depth, int flags, Move move);
    int score() const { return scoreValue; }
    void setScore(int s) { scoreValue = static_cast<int16_t>(s); }
    int depth() const { return depthValue & 0x3ff; }
    int type() const { return flags & 7; }
    int age() const { return (flags >> 3) & 3; }
    bool isPvEntry() const { return (flags & 0x20) != 0; }
    bool inCheck() const { return (flags & 0x40) != 0; }
    bool isForced() const { return (flags & 0x80) != 0; }
    bool hasMove() const { return from != 127; }
    // The first 8 bytes (score to promotion), without the key.
    uint64_t contents() const;
    void setFromContents(uint64_t contents);
    uint64_t getKey() const { return key; }
    // The stored move rebuilt on a board; NullMove when there is none.
    Move bestMove(const Board& board) const;
};
static_assert(sizeof(HashEntry) == 16, "a hash entry is 16 bytes");

extern const uint64_t repetitionKeys[3];
// The table key of a position that occurred `count` (0..2) times before.
uint64_t repetitionHashKey(const Board& board, int count);

// The table's lock, held around every probe and store. It is split into stripes of neighbouring
// buckets: a probe or store takes the stripes its key's buckets lie in (in ascending order), so
// threads working on different parts of the table do not wait for each other. lock(key)/unlock(key)
// take and release those of one key.
class HashTableLock {
public:
    void lock(uint64_t key);
    void unlock(uint64_t key);

private:
    static constexpr int Stripes = 1024;
    struct alignas(64) Stripe {
        SpinLock lock;
    };
    void stripesOf(uint64_t key, int& first, int& second) const;
    Stripe stripes_[Stripes];
};
extern HashTableLock hashTableLock;

// Holds the table's lock for one key.
class HashLockGuard {
public:
    explicit HashLockGuard(uint64_t key) : key_(key) { hashTableLock.lock(key_); }
    ~HashLockGuard() { hashTableLock.unlock(key_); }
    HashLockGuard(const HashLockGuard&) = delete;
    HashLockGuard& operator=(const HashLockGuard&) = delete;

private:
    uint64_t key_;
};

// Sets up the table for entryCount entries when none exists (takes a reference).
void allocHashTable(int64_t entryCount);
// Empties every slot; nothing when no table exists.
void clearHashTable();
// Drops a reference; the last one frees the table.
void freeHashTable();
bool hashTableAllocated();
// Starts fetching the buckets a probe of the key reads, so that the lock is held for less than a
// memory access. Needs no lock: it reads nothing.
void prefetchHash(uint64_t key);
int hashBucketCount();
int hashTableReferences();
// Home bucket of a key (0 when no table exists).
int hashIndex(uint64_t key);
// Slot (0 or 1) of a bucket, for tests and diagnostics.
HashEntry* hashSlot(int bucket, int slot);

// The store; the caller holds hashTableLock. stats may be null.
void storeHash(const HashEntry& entry, Statistics* stats);

enum HashProbeResult { HashMiss = 0, HashShallow = 1, HashUsable = 2 };
// Looks the key up for the required depth; the caller holds hashTableLock.
// On a hit `out` is a copy of the entry whose mate score has been turned
// back from the stored node frame to the probing node's ply (every bound type).
int probeHash(uint64_t key, int depth, int ply, HashEntry& out);

// Mate scores are kept relative to the node that stores them, so the same
// position found at another ply gives the right distance from the root.
int scoreToHash(int score, int ply);
int scoreFromHash(int score, int ply);

// Permill of the table filled this search ("hashfull"); 0 with the table off.
int hashFullPermill(uint64_t entriesUsed);
