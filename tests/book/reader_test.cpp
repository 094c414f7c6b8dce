// The book reader on books written by the book maker's writer: placement, chains, the repetition
// rule, a table of corrupt files, the weights, the choice with a fixed random value and the listing;
// a book the process may not write.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "board/movegen.h"
#include "book/book.h"
#include "book/bytes.h"
#include "tests/book/bookfixture.h"
#include "tools/bookmake/bookwriter.h"

namespace {

// encodeBookCount assigns the flags byte together with the count, so the recommendation is OR-ed
// in afterwards; set earlier it would be overwritten. The index check is not fatal: a move that is
// not in the list is reported by its text, but the entry is still built.
BookWriterEntry entry(const Board& b, const char* move, int count, int recommendation, int score = 0)
{
    BookWriterEntry e;
    e.hash = b.hashCode();
    const int index = bookMoveIndex(b, moveOn(b, move));
    EXPECT_GE(index, 0) << move;
    e.moveIndex = uint8_t(index);
    encodeBookCount(uint64_t(count), e.count, e.flags);
    e.flags |= uint8_t(recommendation);
    e.score = int8_t(score);
    return e;
}

// The fixture: the initial position (e4 weighs 45, d4 35, Nf3 is not recommended) and the
// position after 1.e4 (e5 and c5, 45 each) share the chain of one slot of a one-page book whose
// other slots are empty.
struct Fixture {
    Board start = boardAfter({});
    Board afterE4 = boardAfter({"e2e4"});
    BookLayout layout;
    BookWriter writer;
    int sharedSlot = -1;

    Fixture()
    {
        writer.addEntry(entry(start, "e2e4", 10, 4));
        writer.addEntry(entry(start, "d2d4", 10, 2));
        writer.addEntry(entry(start, "g1f3", 10, 0));
        writer.addEntry(entry(afterE4, "e7e5", 10, 4));
        writer.addEntry(entry(afterE4, "c7c5", 10, 4));
        // Finds the smallest index size that puts both positions into one slot, the slot being the
        // upper half of the hash code modulo the size. With upper halves of 100 and 107, for
        // example, sizes 3 to 6 give different remainders and size 7 gives 2 for both. If no size
        // below 200 fits, sharedSlot stays -1.
        for (int slots = 3; slots < 200 && sharedSlot < 0; ++slots) {
            const uint64_t a = (start.hashCode() >> 32) % uint64_t(slots);
            if (a == (afterE4.hashCode() >> 32) % uint64_t(slots)) {
                layout = BookLayout{1, 4096, slots};
                sharedSlot = int(a);
            }
        }
    }
    // The image is built from the current layout at each call, so a test may change the layout
    // first, as the one with the shrinking file does.
    std::vector<unsigned char> bytes() const { return writer.image(layout); }
    void write(const std::string& path) const { writeBytes(path, bytes()); }
};

// Pairs each move's text with its weight in the order getBookMoves reports them, so one comparison
// covers moves, weights and order. It returns at most MaxBookMoves pairs, however many entries the
// position has.
std::vector<std::pair<std::string, int>> listing(OpeningBook& book, const Board& b)
{
    Move moves[OpeningBook::MaxBookMoves];
    int weights[OpeningBook::MaxBookMoves];
    const int n = book.getBookMoves(b, moves, weights);
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < n; ++i) {
        char text[8];
        moveToCoordinates(moves[i], text);
        out.emplace_back(text, weights[i]);
    }
    return out;
}

// Tests change the global options and the global random function, so both are saved before each
// test and put back afterwards, even when a fatal assertion ends the test early.
class BookReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initBoardTables();
        saved = options;
        savedRandom = bookRandom;
    }
    void TearDown() override
    {
        options = saved;
        bookRandom = savedRandom;
    }
    Options saved;
    // A plain function pointer: a lambda assigned to bookRandom cannot capture anything, so tests
    // that vary the value pass it through a static variable.
    int (*savedRandom)() = nullptr;
};

}  // namespace

// A book entry names a move by its place in the sorted list. The fixed numbers pin that order: if
// the sort or its keys changed, the indexes in books already written would name other moves.
TEST_F(BookReaderTest, MoveIndexesCountIntoTheSortedGeneratorList)
{
    const Board start = boardAfter({});
    EXPECT_EQ(bookMoveIndex(start, moveOn(start, "e2e4")), 15);
    EXPECT_EQ(bookMoveIndex(start, moveOn(start, "d2d4")), 16);
    EXPECT_EQ(bookMoveIndex(start, moveOn(start, "g1h3")), 0);

    // Promotions of White to queen, rook and bishop all get the key 0 and keep the order the sort
    // leaves them in; a knight promotion keeps its plain key.
    Board b;
    ASSERT_TRUE(parseFen(b, "8/1P6/8/8/8/8/6k1/4K3 w - - 0 1"));
    Move list[BookMoveListSize];
    Move_Generator g(b, nullptr, 0, NullMove);
    const int n = generateBookMoveList(g, list, true);
    std::vector<int> promotions;
    for (int i = 0; i < n; ++i)
        if (list[i].kind() == PromotionMove)
            promotions.push_back(list[i].promotion());
    ASSERT_EQ(promotions.size(), 4u);
    EXPECT_EQ(promotions.front(), Knight);  // the only one with a key above 0
}

TEST_F(BookReaderTest, FixtureChainsSlotsAndRepetitions)
{
    ProgramDir dir;
    Fixture f;
    ASSERT_GE(f.sharedSlot, 0);
    f.write(dir.file("book.bin"));
    // The constructor of OpeningBook opens the file and prints the message, so both the file and
    // the capture must be in place before it runs.
    StreamCapture out(1);
    OpeningBook book;
    ASSERT_TRUE(book.isOpen());
    EXPECT_EQ(out.text(), "Using book file book.bin\n");
    out.restore();

    // e4 lies at move index 15 in the file, d4 at 16.
    const std::vector<unsigned char> bytes = f.bytes();
    std::vector<int> indexes;
    for (int i = 0; i < 5; ++i) {
        // An entry starts with the eight bytes of the hash code, low byte first, and has the move
        // index in byte 9. The hash code tells which of the five entries belong to the start
        // position.
        const unsigned char* p = &bytes[bookEntryOffset(f.layout, 0, i)];
        if (readLE64(p) == f.start.hashCode())
            indexes.push_back(p[9]);
    }
    EXPECT_EQ(indexes, (std::vector<int>{15, 16, bookMoveIndex(f.start, moveOn(f.start, "g1f3"))}));

    // Both positions walk the one chain and keep to their own entries.
    EXPECT_EQ(listing(book, f.start), (std::vector<std::pair<std::string, int>>{{"e2e4", 45}, {"d2d4", 35}}));
    EXPECT_EQ(listing(book, f.afterE4), (std::vector<std::pair<std::string, int>>{{"e7e5", 45}, {"c7c5", 45}}));
    // Three entries carry this hash code, but Nf3 with its recommendation of 0 is left out of the
    // count.
    EXPECT_EQ(book.getReader()->countBookMoves(f.start.hashCode()), 2);

    // An empty slot ends the walk at once.
    BookLocation loc;
    uint64_t other = 0;
    // Each step adds one to the upper half of the hash code, which selects the slot, and leaves
    // the lower half at 1. If the shared slot is 0, the first value lands there and is passed
    // over, and the second lands in slot 1 and is taken.
    for (uint64_t h = 1; other == 0; h += uint64_t(1) << 32)
        if (int((h >> 32) % uint64_t(f.layout.indexSize)) != f.sharedSlot)
            other = h;
    book.getReader()->locate(other, loc);
    EXPECT_TRUE(loc.isNone());
    EXPECT_EQ(book.getReader()->countBookMoves(other), 0);

    // A position that occurred before in the game has no book moves; its hash code still finds them.
    const Board again = boardAfter({"g1f3", "g8f6", "f3g1", "f6g8"});
    // The knights went out and back, so the board equals the start position while its game history
    // already holds the same key. lookup is given the board and can see that history; locate is
    // given only the hash code.
    ASSERT_EQ(again.hashCode(), f.start.hashCode());
    book.getReader()->lookup(again, loc);
    EXPECT_TRUE(loc.isNone());
    BookInfo info;
    EXPECT_TRUE(book.pickMove(again, info).isNull());
    EXPECT_FALSE(info.isSet());
    book.getReader()->locate(again.hashCode(), loc);
    EXPECT_FALSE(loc.isNone());

    // A position set up with a half-move counter of 40 has one key: the count reads no further.
    Board setUp;
    ASSERT_TRUE(parseFen(setUp, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 40 1"));
    setUp.halfMoveCounter = 40;
    setUp.resetKeyHistory();
    EXPECT_EQ(setUp.repetitionCount(), 0);
    EXPECT_FALSE(book.pickMove(setUp, info).isNull());
}

// The number of entries for a position is not bounded by its legal moves: here 300 entries repeat
// two moves. The choice has to run over all of them, while the listing stops at its 20 places.
TEST_F(BookReaderTest, MoreCandidatesThanAnyPositionHasMoves)
{
    ProgramDir dir;
    const Board start = boardAfter({});
    BookWriter w;
    for (int i = 0; i < 300; ++i)
        w.addEntry(entry(start, i % 2 ? "e2e4" : "d2d4", 1, 4));
    std::string error;
    ASSERT_TRUE(w.write(dir.file("book.bin"), error)) << error;
    OpeningBook book;
    static int value;
    bookRandom = [] { return value; };
    // The two ends of the range. Each entry weighs 45, so the sum is 13,500. The value 0 falls to
    // the first entry, a d4; 13,499 lies above 13,455, the sum of the first 299 entries, and falls
    // to the last, an e4.
    for (int v : {0, 45 * 300 - 1}) {
        value = v;
        BookInfo info;
        EXPECT_EQ(book.pickMove(start, info), moveOn(start, v == 0 ? "d2d4" : "e2e4"));
        EXPECT_EQ(info.candidateCount(), 300);
    }
    EXPECT_EQ(listing(book, start).size(), 20u);
    EXPECT_EQ(book.getReader()->countBookMoves(start.hashCode()), 300);
}

// Each case spoils a good image of the fixture's book and sends it through opening, choosing,
// learning and listing. Damage to the header must keep the book closed; damage behind it leaves
// the book open, and the lookups have to cope without a message.
TEST_F(BookReaderTest, CorruptBooksGiveTheirMessageOrNoBookMove)
{
    struct Case {
        const char* name;
        void (*spoil)(std::vector<unsigned char>& bytes, const BookLayout& l, int sharedSlot);
        const char* message;  // expected on the error stream; "" for none, null when not checked
        bool opens;
    };
    // The header has the version in byte 0, the page count in byte 1, the page size in bytes 2 to
    // 5 and the index size in bytes 6 to 9. An index of 4,000 two-byte slots needs 8,000 bytes and
    // cannot fit a page of 4,096; 0xFFFFF000 read as a signed number is -4,096.
    const Case cases[] = {
        {"version 9", [](auto& b, auto&, int) { b[0] = 9; }, "Warning: Expected book version 10, got 9 instead", false},
        {"version 11", [](auto& b, auto&, int) { b[0] = 11; }, "Warning: Expected book version 10, got 11 instead",
         false},
        {"page count 0", [](auto& b, auto&, int) { b[1] = 0; }, "Book header not valid", false},
        {"index size 0", [](auto& b, auto&, int) { writeLE32(&b[6], 0); }, "Book header not valid", false},
        {"index larger than a page", [](auto& b, auto&, int) { writeLE32(&b[6], 4000); }, "Book header not valid",
         false},
        {"negative page size", [](auto& b, auto&, int) { writeLE32(&b[2], 0xFFFFF000u); }, "Book header not valid",
         false},
        {"shorter than 4,096 bytes", [](auto& b, auto&, int) { b.resize(4000); },
         "map operation failed: Invalid argument\nError: Error: file mapping failed for opening book", false},
        {"pages past the end", [](auto& b, auto&, int) { b[1] = 2; }, "Book header not valid", false},
        {"slot past the page", [](auto& b, auto& l, int s) { writeLE16(&b[bookSlotOffset(l, 0, s)], 0x7FF0); }, "",
         true},
        {"slot number above 0x7FFF", [](auto& b, auto& l, int s) { writeLE16(&b[bookSlotOffset(l, 0, s)], 0x8001); },
         "", true},
        {"no last flags",
         [](auto& b, auto& l, int) {
             // Byte 10 holds the flags. Clearing the top bit removes the end mark of a chain but
             // leaves the recommendation in the low bits, so the weights stay the same.
             for (int i = 0; i < 5; ++i)
                 b[bookEntryOffset(l, 0, i) + 10] &= 0x7F;
         },
         "", true},
        {"random bytes",
         [](auto& b, auto&, int) {
             // The seed is fixed and the C++ standard defines the sequence of mt19937, so every
             // run tests the same bytes.
             std::mt19937 r(7);
             for (auto& c : b)
                 c = uint8_t(r());
         },
         nullptr, false},
        {"random bytes behind a sound header",
         [](auto& b, auto&, int) {
             // Starting at byte 12 leaves the header fields intact, so the book opens and the
             // damage reaches what the lookups read.
             std::mt19937 r(11);
             for (size_t i = 12; i < b.size(); ++i)
                 b[i] = uint8_t(r());
         },
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramDir dir;
        Fixture f;
        std::vector<unsigned char> bytes = f.bytes();
        c.spoil(bytes, f.layout, f.sharedSlot);
        writeBytes(dir.file("book.bin"), bytes);
        // The capture spans the opening and all lookups, so an expected "" means that none of
        // these calls printed anything.
        StreamCapture err(2);
        OpeningBook book;
        EXPECT_EQ(book.isOpen(), c.opens);
        // Whatever the file holds, asking it never crashes and never yields a move the board refuses.
        for (const Board& b : {f.start, f.afterE4, boardAfter({"d2d4"}), boardAfter({"e2e4", "e7e5"})}) {
            BookInfo info;
            const Move m = book.pickMove(b, info);
            if (!m.isNull()) {
                Board copy(b);
                EXPECT_TRUE(isLegalMove(copy, m));
                // A chosen move also goes through the write path, using the location in info on
                // the spoiled file. Later rounds of this loop then read the file as changed by
                // these writes.
                book.learnScore(info, 1.0f);
                book.storeLearnedResult(info);
            }
            Move moves[OpeningBook::MaxBookMoves];
            int weights[OpeningBook::MaxBookMoves];
            const int n = book.getBookMoves(b, moves, weights);
            EXPECT_LE(n, OpeningBook::MaxBookMoves);
            // The name of the case decides what is checked: the two cases with "slot" in their
            // name spoil the index slot of the start position, so its chain must not be found.
            // Renaming a case, or using the word in a new one, changes the check.
            if (std::string(c.name).find("slot") != std::string::npos && b.hashCode() == f.start.hashCode()) {
                EXPECT_TRUE(m.isNull());
                EXPECT_EQ(n, 0);
            }
        }
        if (std::string(c.name) == "no last flags") {
            EXPECT_EQ(listing(book, f.start).size(), 2u);
        }
        const std::string text = err.text();
        if (c.message && *c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        } else if (c.message) {
            EXPECT_EQ(text, "");
        }
    }
}

TEST_F(BookReaderTest, AMissingBookAndAPageThatCannotBeMapped)
{
    ProgramDir dir;
    {
        StreamCapture err(2);
        OpeningBook book;
        EXPECT_FALSE(book.isOpen());
        EXPECT_EQ(err.text(), "Warning: could not open book file\n");
        BookInfo info;
        EXPECT_TRUE(book.pickMove(boardAfter({}), info).isNull());
    }
    // The file shrinks under an open book: the change is seen before the page is touched, the
    // file is opened again and refused for what it is now, and nothing is chosen or written.
    Fixture f;
    f.layout.pageCount = 2;
    f.layout.pageSize = 8192;
    f.write(dir.file("book.bin"));
    OpeningBook book;
    ASSERT_TRUE(book.isOpen());
    ASSERT_EQ(truncate(dir.file("book.bin").c_str(), 4096), 0);
    StreamCapture err(2);
    const Board b = boardAfter({});
    const int page = int(b.hashCode() % 2);
    BookInfo info;
    EXPECT_TRUE(book.pickMove(b, info).isNull());
    EXPECT_NE(err.text().find("Warning: book file book.bin changed while in use; opening it again\n"),
              std::string::npos)
        << err.text();
    EXPECT_NE(err.text().find("Book header not valid: 2 pages of 8192 bytes"), std::string::npos) << err.text();
    BookLocation loc;
    loc.page = page;
    EXPECT_FALSE(book.getReader()->addLearnedScore(loc, 1.0f));
}

TEST_F(BookReaderTest, MoveIndexesOutsideTheListAndBrokenLearnedValues)
{
    ProgramDir dir;
    const Board start = boardAfter({});
    BookWriter w;
    BookWriterEntry beyond = entry(start, "e2e4", 10, 4);
    beyond.moveIndex = 20;  // the initial position has 20 moves
    w.addEntry(beyond);
    BookWriterEntry nan = entry(start, "d2d4", 10, 4);
    nan.learnedScore = std::numeric_limits<float>::quiet_NaN();
    w.addEntry(nan);
    BookWriterEntry huge = entry(start, "c2c4", 10, 4);
    huge.learnedScore = std::numeric_limits<float>::infinity();
    w.addEntry(huge);
    std::string error;
    ASSERT_TRUE(w.write(dir.file("book.bin"), error)) << error;
    OpeningBook book;
    ASSERT_TRUE(book.isOpen());
    // The entry with index 20 is dropped, since the valid indexes are 0 to 19. The other two keep
    // the plain weight of 45 because their learned scores are read as 0.
    EXPECT_EQ(listing(book, start), (std::vector<std::pair<std::string, int>>{{"d2d4", 45}, {"c2c4", 45}}));
    bookRandom = [] { return 89; };  // the last of the sum of 90
    BookInfo info;
    EXPECT_EQ(book.pickMove(start, info), moveOn(start, "c2c4"));
    EXPECT_EQ(info.candidateCount(), 2);
    EXPECT_EQ(info.learnedScore, 0.0f);
}

TEST_F(BookReaderTest, WeightsOfTheWeightingRules)
{
    struct Case {
        const char* name;
        // Recommendation 10 derives the weight from frequency and score. For a share of 1 in 8,
        // score 0 gives 15 and q = 100 gives 30, each before the 25 of the selectivity term.
        int recommendation, count, score;
        unsigned total;
        // Once rounded, a learned score s scales the weight by (10 + s) / 10: 45 becomes 9 at -8
        // and 90 at +10, and at -10 nothing is left.
        float learnedScore;
        int learnedResult;
        int selectivity, random, scoreLearning;
        int weight;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The selectivity term is (100 - selectivity) / 4: 25 at 0, nothing at 100 and 50 at -100.
    // Held to 1000, a huge selectivity gives -225, and 20 - 225 is -205. Held to -1000 it gives
    // 275, and the sum of 295 is cut to 100.
    const Case cases[] = {
        {"recommended 20 plus the selectivity term", 4, 5, 0, 10, 0, 0, 0, 0, 1, 45},
        {"not recommended", 0, 5, 0, 10, 0, 0, 0, 0, 1, 0},
        {"no score", 4, 5, -100, 10, 0, 0, 0, 0, 1, 0},
        {"by frequency and score: 3 of 6 at score 100", 10, 3, 100, 6, 0, 0, 0, 0, 1, 100},
        {"by frequency: 1 of 8 at score 0", 10, 1, 0, 8, 0, 0, 0, 0, 1, 40},
        {"selectivity 100 adds nothing", 4, 5, 0, 10, 0, 0, 100, 0, 1, 20},
        {"random: no recommendation weighs the selectivity term", 0, 5, 0, 10, 0, 0, 0, 1, 1, 25},
        {"random: no score is q = 0", 10, 3, -100, 6, 0, 0, 0, 1, 1, 25},
        {"learned score -9.5 rounds to -10: removed", 4, 5, 0, 10, -9.5f, 0, 0, 0, 1, 0},
        {"learned score -8.5 rounds to -8", 4, 5, 0, 10, -8.5f, 0, 0, 0, 1, 9},
        {"learned score +10 doubles", 4, 5, 0, 10, 10.0f, 0, 0, 0, 1, 90},
        {"learned score ignored without score learning", 4, 5, 0, 10, -20.0f, 0, 0, 0, 0, 45},
        {"learned result +20: q = 100 whatever the score", 10, 3, -98, 6, 0, 20, 0, 0, 1, 100},
        {"learned result -20: q = 0", 10, 3, 100, 6, 0, -20, 0, 0, 1, 0},
        {"learned result 63 counts as 20", 10, 1, -98, 8, 0, 63, 0, 0, 1, 55},
        {"total count 0 gives a share of 0", 10, 0, 100, 0, 0, 0, 0, 0, 1, 0},
        {"a learned score that is not a number reads as 0", 4, 5, 0, 10, nan, 0, 0, 0, 1, 45},
        {"an infinite learned score cannot overflow", 4, 5, 0, 10, std::numeric_limits<float>::infinity(), 0, 0, 0,
         1, 45},
        {"a huge learned score saturates", 4, 5, 0, 10, 1e30f, 0, 0, 0, 1, 100},
        {"a huge selectivity is held to 1000", 4, 5, 0, 10, 0, 0, std::numeric_limits<int>::max(), 0, 1, -205},
        {"a negative selectivity flattens, held to -1000", 4, 5, 0, 10, 0, 0, std::numeric_limits<int>::min(), 0, 1, 100},
        {"selectivity -100 adds half the best weight", 4, 5, 0, 10, 0, 0, -100, 0, 1, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.book.selectivity = c.selectivity;
        options.book.random = c.random;
        options.learning.score_learning = c.scoreLearning;
        options.learning.result_learning = 1;
        BookInfo info;
        uint8_t count, scale;
        encodeBookCount(uint64_t(c.count), count, scale);
        info.init(1, count, uint8_t(scale | c.recommendation), 0);
        info.scoreByte = int8_t(c.score);
        info.learnedScore = c.learnedScore;
        // The learned result is a signed number in seven bits: -20 is stored as 108, which is 128
        // - 20, and the top bit stays clear.
        info.learnedResultByte = uint8_t(c.learnedResult & 0x7F);
        EXPECT_EQ(bookMoveWeight(info, c.total), c.weight);
    }
}

TEST_F(BookReaderTest, ChoiceByRunningSumWithAFixedRandomValue)
{
    ProgramDir dir;
    Fixture f;
    f.write(dir.file("book.bin"));
    OpeningBook book;
    ASSERT_TRUE(book.isOpen());
    // e4 weighs 45, d4 35: the sum is 80.
    struct Case {
        int random;
        const char* move;
    };
    static int value;
    bookRandom = [] { return value; };
    // The first move whose running sum reaches the value is taken: 45 still goes to e4, while 46
    // needs the 80 reached with d4. The value 80 wraps round to 0 and lands on e4 again.
    for (const Case c : {Case{0, "e2e4"}, Case{45, "e2e4"}, Case{46, "d2d4"}, Case{79, "d2d4"}, Case{80, "e2e4"}}) {
        SCOPED_TRACE(c.random);
        value = c.random;
        BookInfo info;
        const Move m = book.pickMove(f.start, info);
        EXPECT_EQ(m, moveOn(f.start, c.move));
        EXPECT_TRUE(info.isSet());
        EXPECT_EQ(info.getHash(), f.start.hashCode());
        EXPECT_EQ(info.move, m);
        EXPECT_EQ(info.candidateCount(), 2);
        EXPECT_EQ(info.location.page, 0);
    }
    // Selectivity 100 keeps only moves of at least 80 per cent of the best weight (20 and 10).
    options.book.selectivity = 100;
    // Any value would give e4 here: the threshold is 16, so d4 with its 10 is no longer a
    // candidate.
    value = 1;
    BookInfo info;
    EXPECT_EQ(book.pickMove(f.start, info), moveOn(f.start, "e2e4"));
    EXPECT_EQ(info.candidateCount(), 1);
    // Far enough above 125 the threshold passes the best weight (10, against 11): no book move.
    options.book.selectivity = 140;
    // Selectivity 140 takes 10 from each weight, which leaves e4 at 10. info still holds the move
    // chosen above, so the next check also shows that a choice without result clears it.
    EXPECT_TRUE(book.pickMove(f.start, info).isNull());
    EXPECT_FALSE(info.isSet());
}

TEST_F(BookReaderTest, ListingKeepsTheTwentyHeaviest)
{
    ProgramDir dir;
    Board b;
    ASSERT_TRUE(parseFen(b, "r3k2r/ppp2ppp/2nqbn2/3pp3/3PP3/2NQBN2/PPP2PPP/R3K2R w KQkq - 0 1"));
    Move legal[MaxMoves];
    const int n = generateLegalMoves(b, legal);
    ASSERT_GE(n, 25);
    BookWriter w;
    std::string error;
    // The highest value, 15, falls to i = 14 and the values then start again at 1, so the entries
    // are not in order of weight and equal weights occur.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(w.addMove(b, legal[i], 1, 1 + i % 15, 0, error)) << error;
    ASSERT_TRUE(w.write(dir.file("book.bin"), error)) << error;
    OpeningBook book;
    Move moves[OpeningBook::MaxBookMoves];
    int weights[OpeningBook::MaxBookMoves];
    ASSERT_EQ(book.getBookMoves(b, moves, weights), 20);
    EXPECT_TRUE(std::is_sorted(weights, weights + 20, std::greater<int>()));
    // The five left out weigh no more than the lightest listed one.
    Move all[32];
    int allWeights[32];
    // The reader's own getBookMoves is told the size of the arrays, so with 32 places it returns
    // all 25 moves.
    ASSERT_EQ(book.getReader()->getBookMoves(b, all, allWeights, 32), 25);
    for (int i = 20; i < 25; ++i)
        EXPECT_LE(allWeights[i], weights[19]);
    EXPECT_EQ(weights[0], 100);
}

// A book the process may not write (an installed one, run by a user; the child drops to "nobody"
// when the tests run as root): it is read, listed and chosen from, and every write-back of learning
// is refused without touching the read-only view, with one line said at the opening.
TEST_F(BookReaderTest, AReadOnlyBookIsReadAndNeverWritten)
{
    ProgramDir dir;
    const Board start = boardAfter({});
    BookWriter w;
    w.addEntry(entry(start, "e2e4", 10, 4));
    w.addEntry(entry(start, "d2d4", 10, 4));
    std::string error;
    ASSERT_TRUE(w.write(dir.file("book.bin"), error)) << error;
    const std::vector<unsigned char> before = readBytes(dir.file("book.bin"));
    std::vector<std::pair<std::string, int>> writable;
    {
        StreamCapture quiet(1);
        OpeningBook book;
        writable = listing(book, start);
    }
    ASSERT_EQ(writable.size(), 2u);
    ASSERT_EQ(chmod(dir.file("book.bin").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(said[0]);
        dup2(said[1], 2);
        dup2(said[1], 1);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        OpeningBook book;
        if (!book.isOpen())
            _exit(11);
        if (book.getReader()->canLearn())
            _exit(12);
        if (listing(book, start) != writable)
            _exit(13);
        BookInfo info;
        const Move m = book.pickMove(start, info);
        if (m.isNull() || !info.isSet())
            _exit(14);
        info.adjustLearnedResult(1);
        book.storeLearnedResult(info);
        book.learnScore(info, 2.0f);
        if (book.getReader()->addLearnedScore(info.location, 1.0f) ||
            book.getReader()->writeLearnedResult(info.location, info))
            _exit(15);
        _exit(0);
    }
    close(said[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(said[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_EQ(text, "Warning: cannot write book.bin (" + dir.file("book.bin") +
                        ": Permission denied): playing from it without book learning\nUsing book file book.bin\n");
    EXPECT_EQ(readBytes(dir.file("book.bin")), before);
}
