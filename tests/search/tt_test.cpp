// Transposition table: entry layout, store/replacement, probe and mate scores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/tables.h"
#include "search/statistics.h"
#include "search/tt.h"

namespace {

constexpr int Buckets = 8;   // a tiny table: key k lives in bucket k % 8

Move squaresMove(int from, int to) { return Move(from, to, Knight, NoPieceType, 0, NormalMove); }

HashEntry entry(uint64_t key, int depth, int age, int score = 0, int from = 127, int to = 127,
                int type = ExactBound) {
    Move m = from == 127 ? NullMove : squaresMove(from, to);
    return HashEntry(key, depth, age, type, 0, score, 0, m);
}

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        while (hashTableAllocated()) freeHashTable();
        allocHashTable(2 * Buckets);
        ASSERT_EQ(hashBucketCount(), Buckets);
    }
    void TearDown() override {
        while (hashTableAllocated()) freeHashTable();
    }
};

struct Preset {
    int bucket, slot;
    HashEntry e;
};
struct Expect {
    int bucket, slot;
    uint64_t key;
    int depth, score, from;
};
struct StoreCase {
    const char* name;
    std::vector<Preset> before;
    HashEntry stored;
    std::vector<Expect> after;
    uint64_t inserts, replaces, fails, used;
};

TEST_F(TableTest, StoreAndReplacement) {
    const std::vector<StoreCase> cases = {
        {"empty table fills both slots of the home bucket", {}, entry(3, 24, 1, 50, 10, 20),
         {{3, 0, 3, 24, 50, 10}, {3, 1, 3, 24, 50, 10}}, 1, 0, 0, 1},
        {"an older slot counts as free, even for a deeper entry of the same key",
         {{3, 1, entry(3, 200, 0, 7)}}, entry(3, 12, 1, 9),
         {{3, 1, 3, 12, 9, 127}}, 1, 0, 0, 1},
        {"shallower than every same-age slot: only slot 0 changes",
         {{3, 1, entry(11, 60, 1)}, {4, 1, entry(12, 60, 1)}, {5, 1, entry(13, 60, 1)}}, entry(3, 24, 1, 5),
         {{3, 0, 3, 24, 5, 127}, {3, 1, 11, 60, 0, 127}, {4, 1, 12, 60, 0, 127}, {5, 1, 13, 60, 0, 127}}, 0, 0, 1, 0},
        {"the window wraps from the last bucket to bucket 0",
         {{7, 1, entry(15, 60, 1)}}, entry(7, 24, 1),
         {{7, 0, 7, 24, 0, 127}, {7, 1, 15, 60, 0, 127}, {0, 1, 7, 24, 0, 127}}, 1, 0, 0, 1},
        {"an entry without a move replaces a same-key entry of no greater depth, move included",
         {{3, 1, entry(3, 24, 1, 40, 1, 18)}}, entry(3, 36, 1, 70),
         {{3, 1, 3, 36, 70, 127}}, 0, 1, 0, 0},
        {"a deeper same-key entry keeps score, depth and move against a moveless entry",
         {{3, 1, entry(3, 60, 1, 40, 1, 18)}, {4, 1, entry(12, 60, 1)}, {5, 1, entry(13, 60, 1)}}, entry(3, 24, 1, 70),
         {{3, 1, 3, 60, 40, 1}}, 0, 0, 1, 0},
        {"a deeper same-key entry takes the new move but keeps its score and depth",
         {{3, 1, entry(3, 60, 1, 40, 1, 18)}, {4, 1, entry(12, 60, 1)}, {5, 1, entry(13, 60, 1)}},
         entry(3, 24, 1, 70, 6, 21),
         {{3, 1, 3, 60, 40, 6}}, 0, 0, 1, 0},
        {"... and the new entry may then land in a later bucket of the window",
         {{3, 1, entry(3, 60, 1, 40, 1, 18)}}, entry(3, 24, 1, 70, 6, 21),
         {{3, 1, 3, 60, 40, 6}, {4, 1, 3, 24, 70, 6}}, 1, 0, 0, 1},
        {"the shallowest slot of the window is replaced, the first on ties",
         {{3, 1, entry(11, 40, 1)}, {4, 1, entry(12, 10, 1)}, {5, 1, entry(13, 10, 1)}}, entry(3, 30, 1, 8),
         {{3, 1, 11, 40, 0, 127}, {4, 1, 3, 30, 8, 127}, {5, 1, 13, 10, 0, 127}}, 0, 1, 0, 0},
        {"a later, shallower slot wins over an earlier candidate",
         {{3, 1, entry(11, 40, 1)}, {4, 1, entry(12, 35, 1)}, {5, 1, entry(13, 10, 1)}}, entry(3, 36, 1),
         {{4, 1, 12, 35, 0, 127}, {5, 1, 3, 36, 0, 127}}, 0, 1, 0, 0},
        {"only the low 10 bits of the depth count",
         {{3, 1, entry(11, 1023, 1)}, {4, 1, entry(12, 1023, 1)}, {5, 1, entry(13, 1023, 1)}}, entry(3, 1024 + 5, 1),
         {{3, 0, 3, 5, 0, 127}}, 0, 0, 1, 0},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        for (const Preset& p : c.before) *hashSlot(p.bucket, p.slot) = p.e;
        Statistics stats;
        storeHash(c.stored, &stats);
        for (const Expect& x : c.after) {
            const HashEntry& s = *hashSlot(x.bucket, x.slot);
            SCOPED_TRACE("bucket " + std::to_string(x.bucket) + " slot " + std::to_string(x.slot));
            EXPECT_EQ(s.key, x.key);
            EXPECT_EQ(s.depth(), x.depth);
            EXPECT_EQ(s.score(), x.score);
            EXPECT_EQ(s.from, x.from);
        }
        EXPECT_EQ(stats.hashInserts.load(), c.inserts);
        EXPECT_EQ(stats.hashReplaces.load(), c.replaces);
        EXPECT_EQ(stats.hashInsertFails.load(), c.fails);
        EXPECT_EQ(stats.hashEntriesUsed.load(), c.used);
    }
}

TEST_F(TableTest, ProbeFindsSlotsAndDepths) {
    struct ProbeCase {
        const char* name;
        std::vector<Preset> before;
        uint64_t key;
        int depth;
        int result;
        int score;   // of the entry found
    };
    const std::vector<ProbeCase> cases = {
        {"miss in an empty table", {}, 3, 0, HashMiss, 0},
        {"key 0 is never found", {{0, 0, entry(0, 50, 0, 11)}, {0, 1, entry(0, 50, 0, 11)}}, 0, 0, HashMiss, 0},
        {"slot 0 deep enough is usable", {{3, 0, entry(3, 36, 0, 11)}}, 3, 36, HashUsable, 11},
        {"slot 0 too shallow is a shallow hit", {{3, 0, entry(3, 24, 0, 11)}}, 3, 36, HashShallow, 11},
        {"slot 1 of a later bucket is found", {{5, 1, entry(3, 48, 0, 12)}}, 3, 36, HashUsable, 12},
        {"slot 1 deep enough wins over a shallow slot 0",
         {{3, 0, entry(3, 12, 0, 11)}, {4, 1, entry(3, 48, 0, 12)}}, 3, 36, HashUsable, 12},
        {"the first matching slot 1 ends the search",
         {{3, 1, entry(3, 12, 0, 13)}, {4, 1, entry(3, 48, 0, 12)}}, 3, 36, HashShallow, 13},
        {"a bucket beyond the window is not looked at", {{6, 1, entry(3, 48, 0, 12)}}, 3, 0, HashMiss, 0},
        {"the probe window wraps too", {{1, 1, entry(7, 48, 0, 14)}}, 7, 12, HashUsable, 14},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        for (const Preset& p : c.before) *hashSlot(p.bucket, p.slot) = p.e;
        HashEntry out;
        EXPECT_EQ(probeHash(c.key, c.depth, 0, out), c.result);
        if (c.result != HashMiss) {
            EXPECT_EQ(out.score(), c.score);
        }
    }
}

// Mate scores go into the table relative to the storing node and come back
// relative to the probing node, for exact and bound entries alike.
TEST_F(TableTest, MateScoresFollowThePly) {
    struct MateCase {
        int score, storePly, probePly, type, expected;
    };
    const MateCase cases[] = {
        {9990, 5, 5, ExactBound, 9990},    {9990, 5, 3, ExactBound, 9992},  {9990, 5, 9, ExactBound, 9986},
        {-9990, 5, 3, ExactBound, -9992},  {9990, 6, 2, LowerBound, 9994},  {-9990, 6, 2, UpperBound, -9994},
        {9990, 6, 2, UpperBound, 9994},    {-9990, 6, 2, LowerBound, -9994}, {9990, 6, 2, NoBound, 9994},
        {9800, 4, 0, ExactBound, 9804},    {9799, 4, 0, ExactBound, 9799},  {-9799, 4, 0, LowerBound, -9799},
        {150, 7, 1, ExactBound, 150},      {-150, 7, 1, UpperBound, -150},
    };
    for (const MateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.score) + " stored at ply " + std::to_string(c.storePly) + " probed at ply " +
                     std::to_string(c.probePly) + " type " + std::to_string(c.type));
        clearHashTable();
        HashEntry e(42, 36, 0, c.type, 0, scoreToHash(c.score, c.storePly), 0, NullMove);
        storeHash(e, nullptr);
        HashEntry out;
        ASSERT_EQ(probeHash(42, 12, c.probePly, out), HashUsable);
        EXPECT_EQ(out.score(), c.expected);
        EXPECT_EQ(out.type(), c.type);
    }
    // Stored and probed at the same ply, every mate score comes back unchanged.
    for (int s : {9999, 9850, 9800, -9800, -9850, -9999})
        for (int ply : {0, 1, 30, 63}) EXPECT_EQ(scoreFromHash(scoreToHash(s, ply), ply), s);
}

TEST(HashEntryTest, FieldsAndFlags) {
    Move forced = squaresMove(12, 28);
    forced.setFlag(ForcedFlag);
    HashEntry e(0x1234567890ABCDEFULL, 1023, 2, LowerBound, 1, -321, 1, forced);
    EXPECT_EQ(e.score(), -321);
    EXPECT_EQ(e.depth(), 1023);
    EXPECT_EQ(e.type(), LowerBound);
    EXPECT_EQ(e.age(), 2);
    EXPECT_TRUE(e.isPvEntry());
    EXPECT_TRUE(e.inCheck());
    EXPECT_TRUE(e.isForced());
    EXPECT_EQ(e.flags, LowerBound | 2 << 3 | 1 << 5 | 1 << 6 | 1 << 7);
    EXPECT_EQ(e.getKey(), 0x1234567890ABCDEFULL);
    // The first 8 bytes travel without the key.
    HashEntry copy;
    copy.setFromContents(e.contents());
    EXPECT_EQ(copy.contents(), e.contents());
    EXPECT_EQ(copy.key, 0u);
    // A score outside 16 bits keeps only its low 16 bits, as stored.
    e.setScore(70000);
    EXPECT_EQ(e.score(), static_cast<int16_t>(70000));
    HashEntry plain(1, 12, 0, ExactBound, 0, 5, 0, NullMove);
    EXPECT_FALSE(plain.isForced());
    EXPECT_FALSE(plain.hasMove());
    EXPECT_EQ(plain.flags, ExactBound);
}

TEST(HashEntryTest, BestMoveIsRebuiltOnTheBoard) {
    initBitboards();
    initAttackTables();
    struct MoveCase {
        const char* name;
        const char* fen;
        int from, to, promotion;
        bool forced;
        int piece, captured, kind;   // piece 0: NullMove expected
    };
    // Squares: a8 = 0 ... h1 = 63.
    const MoveCase cases[] = {
        {"a quiet knight move", "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", 62, 45, NoPieceType, false, Knight, 0, NormalMove},
        {"a capture", "4k3/8/8/8/8/5p2/8/4K1N1 w - - 0 1", 62, 45, NoPieceType, false, Knight, Pawn, NormalMove},
        {"a pawn reaching the last rank promotes", "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", 8, 1, Queen, false, Pawn, Knight,
         PromotionMove},
        {"a black pawn promoting", "4k3/8/8/8/8/8/p7/4K3 b - - 0 1", 48, 56, Knight, false, Pawn, 0, PromotionMove},
        {"a diagonal pawn step onto an empty square is en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 28, 19,
         NoPieceType, false, Pawn, Pawn, EnPassantMove},
        {"a straight pawn step", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 52, 36, NoPieceType, false, Pawn, 0, NormalMove},
        {"king e1 to g1 castles king side", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", 60, 62, NoPieceType, false, King, 0,
         KingSideCastle},
        {"king e8 to c8 castles queen side", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1", 4, 2, NoPieceType, false, King, 0,
         QueenSideCastle},
        {"the forced flag comes back on the move", "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", 62, 45, NoPieceType, true, Knight,
         0, NormalMove},
        {"no move stored", "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", 127, 127, NoPieceType, false, 0, 0, 0},
        {"a start square without a man of the side to move", "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", 30, 45, NoPieceType,
         false, 0, 0, 0},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board b;
        ASSERT_TRUE(parseFen(b, c.fen));
        Move stored = c.from == 127 ? NullMove : Move(c.from, c.to, Knight, c.promotion, 0, NormalMove);
        if (c.forced) stored.setFlag(ForcedFlag);
        HashEntry e(b.hashCode(), 12, 0, ExactBound, 0, 0, 0, stored);
        Move m = e.bestMove(b);
        if (c.piece == 0) {
            EXPECT_TRUE(m.isNull());
            continue;
        }
        EXPECT_EQ(m.from(), c.from);
        EXPECT_EQ(m.to(), c.to);
        EXPECT_EQ(m.piece(), c.piece);
        EXPECT_EQ(m.promotion(), c.promotion);
        EXPECT_EQ(m.captured(), c.captured);
        EXPECT_EQ(m.kind(), c.kind);
        EXPECT_EQ(m.hasFlag(ForcedFlag), c.forced);
    }
}

TEST(HashTableSizing, BucketCountsAndLifecycle) {
    while (hashTableAllocated()) freeHashTable();
    struct SizeCase {
        int64_t entries;
        int buckets;
    };
    // 8000 thousand bytes: 500,000 entries, 250,000 buckets; odd halves go up to even.
    const SizeCase cases[] = {{500000, 250000}, {16384, 8192}, {30, 16}, {26, 14}, {16, 8}, {1, 2}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.entries);
        allocHashTable(c.entries);
        EXPECT_EQ(hashBucketCount(), c.buckets);
        freeHashTable();
        EXPECT_FALSE(hashTableAllocated());
    }
    // With the table off nothing is found, nothing is stored and "hashfull" is 0.
    HashEntry out;
    storeHash(entry(5, 12, 0), nullptr);
    EXPECT_EQ(probeHash(5, 0, 0, out), HashMiss);
    EXPECT_EQ(hashFullPermill(12345), 0);
    // A second allocation while a table exists takes no reference.
    allocHashTable(16);
    allocHashTable(1000);
    EXPECT_EQ(hashBucketCount(), 8);
    EXPECT_EQ(hashTableReferences(), 1);
    EXPECT_EQ(hashFullPermill(4), 500);
    // The 8192-bucket table indexes with a mask, others with the remainder.
    EXPECT_EQ(hashIndex(0xFFFFFFFF0000000BULL), 3);
    freeHashTable();
    allocHashTable(16384);
    EXPECT_EQ(hashIndex(0x00000000FFFFFFFFULL), 0x1fff);
    freeHashTable();
}

}  // namespace
