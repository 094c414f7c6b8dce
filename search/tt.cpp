/*
 * Stores and finds search results in one table shared by all threads, built of two-slot buckets.
 * The low half of a key picks its home bucket; slot 0 there takes each new result, while slot 1 of
 * that bucket and of the next two favours deeper results of the current age. Storing, probing,
 * prefetching and lock striping all rely on this same three-bucket window. Allocation, clearing
 * and freeing change the table state without taking a lock, so they must not overlap with probes
 * or stores.
 */
#include "search/tt.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "board/board.h"
#include "search/statistics.h"

const uint64_t repetitionKeys[3] = {0x194CA2C45C8E7BAAULL, 0x804E48E8E8F5544FULL, 0xD4767986F0AB49A7ULL};

HashTableLock hashTableLock;

namespace {

// Must equal SlotsPerBucket times the 16 bytes of an entry: sizes are computed from it, but slot()
// indexes by entries.
constexpr int BucketBytes = 32;
constexpr int SlotsPerBucket = 2;
constexpr int WindowBuckets = 3;

// The pointer malloc gave, kept for free(); buckets is the same block rounded up to a 128-byte
// boundary.
void* rawBlock = nullptr;
HashEntry* buckets = nullptr;     // slot s of bucket b is buckets[2 * b + s]
int bucketCount = 0;
int allocated = 0;
int references = 0;

int nextBucket(int b) { return b + 1 == bucketCount ? 0 : b + 1; }
HashEntry& slot(int b, int s) { return buckets[SlotsPerBucket * b + s]; }

}  // namespace

HashEntry::HashEntry(uint64_t k, int depth, int age, int type, int inCheck, int score, int pvFlag, Move move) {
    int forced = move.hasFlag(ForcedFlag) ? 1 : 0;
    // For example, a lower bound (4) of age 1 on a PV node gives 4 + 8 + 32 = 44. The age is kept
    // modulo 4.
    int f = (type & 7) | (age & 3) << 3 | (pvFlag ? 1 : 0) << 5 | (inCheck ? 1 : 0) << 6 | forced << 7;
    setContents(score, depth, f, move);
    key = k;
}

void HashEntry::setContents(int score, int depth, int f, Move move) {
    scoreValue = static_cast<int16_t>(score);
    depthValue = static_cast<uint16_t>(depth);
    flags = static_cast<uint8_t>(f);
    from = static_cast<int8_t>(move.from());
    to = static_cast<int8_t>(move.to());
    promotion = static_cast<uint8_t>(move.promotion());
}

uint64_t HashEntry::contents() const {
    uint64_t c;
    std::memcpy(&c, this, sizeof c);
    return c;
}

void HashEntry::setFromContents(uint64_t c) { std::memcpy(this, &c, sizeof c); }

Move HashEntry::bestMove(const Board& board) const {
    if (from == 127) return NullMove;
    // A corrupted or foreign entry must not index outside the board.
    if (from < 0 || from > 63 || to < 0 || to > 63) return NullMove;
    const int start = from, dest = to;
    // A stale entry whose start square holds no man of the side to move has no move here.
    if (board.contents[start] == 0 || colorOf(board.contents[start]) != board.side) return NullMove;
    const PieceType piece = typeOf(board.contents[start]);
    PieceType captured = typeOf(board.contents[dest]);
    int kind = NormalMove;
    if (piece == Pawn) {
        const int side = colorOf(board.contents[start]);
        const int lastRow = side == White ? 0 : 7;   // row index of the mover's last rank
        if ((dest >> 3) == lastRow)
            kind = PromotionMove;
        else if (board.contents[dest] != 0 || (dest & 7) == (start & 7))
            kind = NormalMove;
        else {
            // A pawn that changes file onto an empty square can only be capturing en passant; the
            // victim is not on dest, so its type is set by hand.
            kind = EnPassantMove;
            captured = Pawn;
        }
    } else if (piece == King && intAbs((dest & 7) - (start & 7)) == 2) {
        // The castling side follows from the direction: 60 to 62 is king side, 60 to 58 queen
        // side.
        kind = dest > start ? KingSideCastle : QueenSideCastle;
    }
    Move m(start, dest, piece, promotion, captured, kind);
    if (isForced()) m.setFlag(ForcedFlag);
    return m;
}

uint64_t repetitionHashKey(const Board& board, int count) {
    if (count < 0) count = 0;
    if (count > 2) count = 2;
    return board.hashCode() ^ repetitionKeys[count];
}

void allocHashTable(int64_t entryCount) {
    if (allocated) return;
    int64_t n = entryCount / 2;
    // With an even count the last two buckets share a lock stripe, so a window that wraps to
    // bucket 0 still lies within the two stripes stripesOf returns. 6 entries give 3 buckets,
    // rounded up to 4.
    if (n & 1) ++n;
    if (n < 2) n = 2;   // the replacement window needs buckets to walk
    if (n > 0x7ffffffe) n = 0x7ffffffe;
    size_t bytes = static_cast<size_t>(n) * BucketBytes + 256;
    rawBlock = std::malloc(bytes);
    if (!rawBlock) return;   // no table: the caller's probes and stores see none
    uintptr_t p = reinterpret_cast<uintptr_t>(rawBlock);
    p = (p + 127) & ~static_cast<uintptr_t>(127);
    buckets = reinterpret_cast<HashEntry*>(p);
    bucketCount = static_cast<int>(n);
    allocated = 1;
    references = 1;
    clearHashTable();
}

void clearHashTable() {
    if (!allocated) return;
    // Zeroed slots have from 0, not 127, so hasMove() is true for them; only key 0 tells that they
    // are empty.
    std::memset(static_cast<void*>(buckets), 0, static_cast<size_t>(bucketCount) * BucketBytes);
}

void freeHashTable() {
    if (!allocated) return;
    if (--references > 0) return;
    std::free(rawBlock);
    rawBlock = nullptr;
    buckets = nullptr;
    bucketCount = 0;
    allocated = 0;
    references = 0;
}

bool hashTableAllocated() { return allocated != 0; }
int hashBucketCount() { return bucketCount; }
int hashTableReferences() { return references; }

int hashIndex(uint64_t key) {
    if (bucketCount <= 0) return 0;
    uint32_t low = static_cast<uint32_t>(key);
    // The mask gives the same index as the modulo below, without a division.
    if (bucketCount == 8192) return static_cast<int>(low & 0x1fff);
    return static_cast<int>(low % static_cast<uint32_t>(bucketCount));
}

HashEntry* hashSlot(int bucket, int s) {
    if (!allocated || bucket < 0 || bucket >= bucketCount || s < 0 || s > 1) return nullptr;
    return &slot(bucket, s);
}

// Slot 0 is overwritten whatever its depth, so the newest result can be probed even when the
// window below turns it away.
void storeHash(const HashEntry& e, Statistics* stats) {
    if (!allocated) return;
    int b = hashIndex(e.key);
    slot(b, 0) = e;
    HashEntry* candidate = nullptr;
    // Above the largest depth an entry can return (1023), so the first slot compared always lowers
    // it.
    int leastDepth = 10000;
    const int newDepth = e.depth();
    for (int i = 0; i < WindowBuckets; ++i, b = nextBucket(b)) {
        HashEntry& s = slot(b, 1);
        // An entry of another age gives way at any depth, and counts as an insert rather than a
        // replacement.
        if (s.key == 0 || s.age() != e.age()) {
            s = e;
            if (stats) {
                ++stats->hashInserts;
                ++stats->hashEntriesUsed;
            }
            return;
        }
        if (s.key == e.key) {
            // The newer move is kept even if the result is shallower; the deeper score and bound
            // then stay.
            if (e.hasMove()) {
                s.from = e.from;
                s.to = e.to;
                s.promotion = e.promotion;
            }
            if (newDepth >= s.depth()) {
                s = e;
                if (stats) ++stats->hashReplaces;
                return;
            }
        }
        // Finds the shallowest slot, usable only if it is no deeper than the new entry. With
        // depths 9, 4 and 6, a new depth 5 replaces the 4, while depth 3 replaces none.
        if (s.depth() < leastDepth) {
            leastDepth = s.depth();
            if (newDepth >= s.depth()) candidate = &s;
        }
    }
    if (candidate) {
        *candidate = e;
        if (stats) ++stats->hashReplaces;
    } else if (stats) {
        ++stats->hashInsertFails;
    }
}

// A mate score of 9990 at ply 4 is stored as 9994; read back at ply 6 it becomes 9988.
int scoreToHash(int score, int ply) {
    if (score >= HashMateBound) return score + ply;
    if (score <= -HashMateBound) return score - ply;
    return score;
}

int scoreFromHash(int score, int ply) {
    if (score >= HashMateBound) return score - ply;
    if (score <= -HashMateBound) return score + ply;
    return score;
}

void HashTableLock::stripesOf(uint64_t key, int& first, int& second) const {
    // The buckets a key reaches: its own and the next two (wrapping), four buckets to a stripe.
    const int b = hashIndex(key);
    // Buckets 6, 7 and 8, for example, need stripes 1 and 2. The test for zero avoids a modulo by
    // zero when no table exists.
    const int last = bucketCount > 0 ? (b + WindowBuckets - 1) % bucketCount : b;
    first = (b >> 2) & (Stripes - 1);
    second = (last >> 2) & (Stripes - 1);
    // One fixed order for all threads keeps two of them from each holding a stripe the other waits
    // for.
    if (second < first) std::swap(first, second);
}

void HashTableLock::lock(uint64_t key) {
    int first, second;
    stripesOf(key, first, second);
    stripes_[first].lock.lock();
    if (second != first) stripes_[second].lock.lock();
}

// The stripes are worked out again from the key, so the bucket count must not change between lock
// and unlock.
void HashTableLock::unlock(uint64_t key) {
    int first, second;
    stripesOf(key, first, second);
    if (second != first) stripes_[second].lock.unlock();
    stripes_[first].lock.unlock();
}

void prefetchHash(uint64_t key) {
    if (!allocated || bucketCount <= 0) return;
    const int b = hashIndex(key);
    const char* first = reinterpret_cast<const char*>(&slot(b, 0));
    __builtin_prefetch(first);
    // The three-bucket window covers 96 bytes: its end may lie in the next line, or wrap around.
    const int last = b + WindowBuckets - 1 < bucketCount ? b + WindowBuckets - 1 : WindowBuckets - 2;
    // After a wrap the window ends in bucket 0 or 1; both lie in the first 64 bytes of the table,
    // so fetching bucket 1 serves either case.
    __builtin_prefetch(reinterpret_cast<const char*>(&slot(last, 1)));
}

int probeHash(uint64_t key, int depth, int ply, HashEntry& out) {
    // Key 0 would match empty slots.
    if (!allocated || key == 0) return HashMiss;
    int b = hashIndex(key);
    const HashEntry* found = nullptr;
    int result = HashMiss;
    const HashEntry& first = slot(b, 0);
    if (first.key == key) {
        found = &first;
        if (first.depth() >= depth) result = HashUsable;
    }
    // A slot 0 match that is too shallow is kept as a fallback; a match in the window takes its
    // place.
    if (result != HashUsable) {
        for (int i = 0; i < WindowBuckets; ++i, b = nextBucket(b)) {
            const HashEntry& s = slot(b, 1);
            if (s.key == key) {
                found = &s;
                if (s.depth() >= depth) result = HashUsable;
                break;
            }
        }
    }
    if (!found) return HashMiss;
    // The caller gets a copy, which stays valid after the lock is released and other threads
    // overwrite the slot.
    out = *found;
    out.setScore(scoreFromHash(found->score(), ply));
    // A shallow hit still fills out, so its move can be used although its depth falls short.
    return result == HashUsable ? HashUsable : HashShallow;
}

int hashFullPermill(uint64_t entriesUsed) {
    if (!allocated || bucketCount <= 0) return 0;
    // storeHash counts a used entry only when it fills a slot 1, and each bucket has one, hence
    // the division by buckets: 2048 used of 8192 gives 250.
    return static_cast<int>(entriesUsed * 1000 / static_cast<uint64_t>(bucketCount));
}
