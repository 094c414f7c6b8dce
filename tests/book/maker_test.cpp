// The book maker: Polyglot keys against the published test keys, the conversion of the gnuchess
// book against that book's own entries, books from PGN games, and the writer's limits.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "book/book.h"
#include "book/bytes.h"
#include "tests/book/bookfixture.h"
#include "tools/bookmake/bookwriter.h"
#include "tools/bookmake/pgnbook.h"
#include "tools/bookmake/polyglot.h"

namespace {

// The conversion test compares against this installed file and skips itself when the path does not
// exist.
const char* const GnuchessBook = "/usr/share/games/gnuchess/book.bin";

// gnuchess's Polyglot book read, the board tables made to walk it. The caller goes on only if the
// test is neither skipped (no book: Debian package gnuchess-book) nor failed (the book unreadable).
void readGnuchessBook(std::vector<PolyglotEntry>& entries, std::string& error, std::string& warning)
{
    if (!std::filesystem::exists(GnuchessBook))
        GTEST_SKIP() << GnuchessBook << " is missing (Debian package gnuchess-book)";
    initBoardTables();
    ASSERT_TRUE(readPolyglotBook(GnuchessBook, entries, error, warning)) << error;
}

// The entries of the board's position in an open book, read along its chain.
std::vector<BookInfo> entriesOf(BookReader& reader, const Board& b)
{
    std::vector<BookInfo> out;
    BookLocation loc;
    // The chain starts where locate points for this hash and runs over consecutive entries. A
    // position without a chain leaves loc at none, and the result is then an empty vector.
    reader.locate(b.hashCode(), loc);
    while (!loc.isNone()) {
        BookInfo info;
        // The page has to be mapped before an entry on it can be read. A failure of either step
        // ends the walk and returns what was collected so far.
        if (!reader.mapPage(loc.page) || !reader.readEntry(loc, info))
            break;
        // Entries of other positions are passed over without ending the walk; only the entry
        // marked as last, a failed read or an empty location stops it.
        if (info.getHash() == b.hashCode())
            out.push_back(info);
        if (info.isLast())
            break;
        loc.index = int16_t(loc.entry() + 1);
    }
    return out;
}

std::string coordinates(Move m)
{
    // The longest text is five characters, such as e7e8q, plus the terminating zero.
    char text[8];
    moveToCoordinates(m, text);
    return text;
}

// The move an entry's index names in the position.
std::string entryMove(const Board& position, const BookInfo& info)
{
    Board b(position);
    // A book entry stores no squares, only an index into this generated list, so the list must be
    // built for the very position the entry belongs to. An index past the end gives "?", which
    // equals no coordinate text and so makes the comparisons in the tests fail.
    Move list[BookMoveListSize];
    Move_Generator g(b, nullptr, 0, NullMove);
    const int n = generateBookMoveList(g, list, true);
    return info.moveIndex < n ? coordinates(list[info.moveIndex]) : std::string("?");
}

// A plain reader of the Polyglot file for the oracle: big-endian entries, moves in coordinates
// with castling as the king's two-square step.
uint64_t polyglotEntryKey(const std::vector<unsigned char>& file, size_t i)
{
    uint64_t k = 0;
    for (int j = 0; j < 8; ++j)
        k = k << 8 | file[i + j];
    return k;
}

std::pair<std::string, int> polyglotEntryMove(const std::vector<unsigned char>& file, size_t i)
{
    const int move = file[i + 8] << 8 | file[i + 9], weight = file[i + 10] << 8 | file[i + 11];
    std::string text = {char('a' + ((move >> 6) & 7)), char('1' + ((move >> 9) & 7)), char('a' + (move & 7)),
                        char('1' + ((move >> 3) & 7))};
    for (const auto& [king, castle] :
         std::map<std::string, std::string>{{"e1h1", "e1g1"}, {"e1a1", "e1c1"}, {"e8h8", "e8g8"}, {"e8a8", "e8c8"}})
        if (text == king)
            text = castle;
    if ((move >> 12) & 7)
        text += "nbrq"[((move >> 12) & 7) - 1];
    return {text, weight};
}

std::vector<std::pair<std::string, int>> polyglotMovesOf(const std::vector<unsigned char>& file, uint64_t key)
{
    std::vector<std::pair<std::string, int>> out;
    for (size_t i = 0; i + 16 <= file.size(); i += 16)
        if (polyglotEntryKey(file, i) == key)
            out.push_back(polyglotEntryMove(file, i));
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

}  // namespace

TEST(PolyglotKey, PublishedTestKeys)
{
    initBoardTables();
    struct Case {
        std::initializer_list<const char*> moves;
        uint64_t key;
    };
    // The cases reach every part of the key: pieces, side to move, castling rights and the en
    // passant file. That file counts only when a pawn stands ready to capture, as after f7f5
    // beside the e5 pawn or c2c4 beside the b4 pawn, and not after a plain e2e4. The king moves
    // and a1a3 take castling rights away.
    const Case cases[] = {
        {{}, 0x463b96181691fc9cull},
        {{"e2e4"}, 0x823c9b50fd114196ull},
        {{"e2e4", "d7d5"}, 0x0756b94461c50fb0ull},
        {{"e2e4", "d7d5", "e4e5"}, 0x662fafb965db29d4ull},
        {{"e2e4", "d7d5", "e4e5", "f7f5"}, 0x22a48b5a8e47ff78ull},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"}, 0x652a607ca3f242c1ull},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"}, 0x00fdd303c946bdd9ull},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"}, 0x3c8123ea7b067637ull},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"}, 0x5c3f9b829b279560ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(polyglotKey(boardAfter(c.moves)), c.key) << std::hex << c.key;
}

TEST(PolyglotConversion, GnuchessBookMovesAndTheOrderOfTheirWeights)
{
    std::vector<PolyglotEntry> entries;
    std::string error, warning;
    readGnuchessBook(entries, error, warning);
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(warning, "");
    BookWriter writer;
    PolyglotConversion run;
    run.maxPly = 6;
    convertPolyglot(entries, writer, run);
    EXPECT_GT(run.positions, 100u);
    ProgramDir dir;
    ASSERT_TRUE(writer.write(dir.file("book.bin"), error)) << error;
    OpeningBook book;
    ASSERT_TRUE(book.isOpen());

    const std::vector<unsigned char> file = readBytes(GnuchessBook);
    for (const Board& b : {boardAfter({}), boardAfter({"e2e4"}), boardAfter({"d2d4"}), boardAfter({"e2e4", "e7e5"}),
                           boardAfter({"e2e4", "c7c5", "g1f3"}), boardAfter({"d2d4", "g8f6", "c2c4", "e7e6"}),
                           boardAfter({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"})}) {
        const auto expected = polyglotMovesOf(file, polyglotKey(b));
        SCOPED_TRACE(expected.empty() ? "" : expected.front().first);
        ASSERT_FALSE(expected.empty());
        std::map<std::string, unsigned> counts;
        for (const BookInfo& info : entriesOf(*book.getReader(), b))
            counts[entryMove(b, info)] = info.count();
        std::map<std::string, int> listed;
        Move moves[OpeningBook::MaxBookMoves];
        int weights[OpeningBook::MaxBookMoves];
        const int n = book.getBookMoves(b, moves, weights);
        EXPECT_GT(n, 0);
        for (int i = 0; i < n; ++i)
            listed[coordinates(moves[i])] = weights[i];

        // The same moves, and along Polyglot's order of weights the counts and the engine's
        // weights never rise.
        ASSERT_EQ(counts.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(counts.count(expected[i].first), 1u) << expected[i].first;
            if (i == 0)
                continue;
            EXPECT_GE(counts[expected[i - 1].first], counts[expected[i].first]) << expected[i].first;
            EXPECT_GE(listed[expected[i - 1].first], listed[expected[i].first]) << expected[i].first;
        }
        EXPECT_EQ(listed.count(expected.front().first), 1u);
    }
}

// The positions a walk through the Polyglot file keeps within a ply limit, breadth first so that
// each is met first by its shortest path: those with a legal book move, by their Polyglot keys,
// and the number of their moves.
std::pair<std::set<uint64_t>, size_t> positionsWithin(const std::vector<unsigned char>& file, int maxPly)
{
    std::map<uint64_t, std::vector<std::string>> movesOf;
    for (size_t i = 0; i + 16 <= file.size(); i += 16)
        movesOf[polyglotEntryKey(file, i)].push_back(polyglotEntryMove(file, i).first);
    std::set<uint64_t> kept, seen;
    size_t moves = 0;
    std::vector<std::vector<std::string>> level{{}};
    seen.insert(polyglotKey(boardAfter({})));
    for (int ply = 0; ply < maxPly && !level.empty(); ++ply) {
        std::vector<std::vector<std::string>> next;
        for (const std::vector<std::string>& path : level) {
            Board b;
            for (const std::string& m : path)
                b.doMove(moveOn(b, m.c_str()));
            const uint64_t key = polyglotKey(b);
            std::vector<std::string> legal;
            for (const std::string& m : movesOf[key])
                if (!legalMoveFromText(b, m.c_str()).isNull())
                    legal.push_back(m);
            if (legal.empty())
                continue;
            kept.insert(key);
            moves += legal.size();
            for (const std::string& m : legal) {
                Board child(b);
                child.doMove(moveOn(b, m.c_str()));
                if (seen.insert(polyglotKey(child)).second) {
                    next.push_back(path);
                    next.back().push_back(m);
                }
            }
        }
        level.swap(next);
    }
    return {kept, moves};
}

TEST(PolyglotConversion, PlyLimitKeepsEveryPositionWithinItByItsShortestPath)
{
    std::vector<PolyglotEntry> entries;
    std::string error, warning;
    readGnuchessBook(entries, error, warning);
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::vector<unsigned char> file = readBytes(GnuchessBook);
    for (int maxPly : {10, 16}) {
        SCOPED_TRACE(maxPly);
        BookWriter writer;
        PolyglotConversion run;
        run.maxPly = maxPly;
        convertPolyglot(entries, writer, run);
        const auto [kept, moves] = positionsWithin(file, maxPly);
        EXPECT_EQ(run.positions, kept.size());
        EXPECT_EQ(writer.positionCount(), kept.size());
        EXPECT_EQ(run.moves, moves);
        EXPECT_EQ(run.skipped, 0u);
        if (maxPly != 10)
            continue;

        // 1.c4 c5 2.Nc3 Nc6 3.g3 g6 is reached at ply 10 through a longer order of the same moves first.
        ProgramDir dir;
        ASSERT_TRUE(writer.write(dir.file("book.bin"), error)) << error;
        OpeningBook book;
        ASSERT_TRUE(book.isOpen());
        const Board b = boardAfter({"c2c4", "c7c5", "b1c3", "b8c6", "g2g3", "g7g6"});
        std::map<std::string, unsigned> counts;
        for (const BookInfo& info : entriesOf(*book.getReader(), b))
            counts[entryMove(b, info)] = info.count();
        EXPECT_EQ(counts, (std::map<std::string, unsigned>{{"f1g2", 64}, {"b2b3", 8}}));
    }
}

TEST(PgnBook, GamesTalliedFromTheMoversSide)
{
    initBoardTables();
    const std::string text = R"([Event "one"]
[Result "1-0"]

1. e4 {a comment (with a bracket} e5 2. Nf3 (2. f4 exf4 (2... d5)) Nc6 $1 3. Bb5 a6 1-0

[Event "two"]
[Result "0-1"]

1.e4 c5 ; the Sicilian
2.Nf3! d6 0-1

[Event "three"]
[Result "1/2-1/2"]

1. e4 e5 2. Ke3?? 1/2-1/2

[Event "four"]
[Result "*"]

1. d4 d5 *

1. e4 e5 2. Nf3 Nf6 1/2-1/2
)";
    const std::vector<PgnBookGame> games = readPgnGames(text);
    // The untagged last game counts as a game of its own, since the * before it ended the fourth.
    ASSERT_EQ(games.size(), 5u);
    EXPECT_EQ(games[0].moves, (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}));
    EXPECT_EQ(games[0].result, "1-0");
    EXPECT_EQ(games[1].moves.size(), 4u);

    struct Case {
        int maxPly, minGames;
        bool reportsGame3;  // its illegal third move lies within the plies read
        // position (moves from the start), move, count, score; count 0: no entry
        std::vector<std::tuple<std::vector<const char*>, const char*, unsigned, int>> expect;
    };
    // Scores are averages from the mover's side, +100 for a win and -100 for a loss. At depth 40,
    // e7e5 has a loss and a draw, (-100 + 0) / 2 = -50, and e2e4 has a win, a loss and a draw,
    // which give 0. Game three is dropped whole, so its legal e2e4 does not count. With a minimum
    // of two games the single d2d4 and c7c5 vanish. Reading one ply never meets Ke3, so e2e4 rises
    // to 4.
    const Case cases[] = {
        {40, 1, true,
         {{{}, "e2e4", 3, 0},
          {{}, "d2d4", 1, -100},
          {{"e2e4"}, "e7e5", 2, -50},
          {{"e2e4"}, "c7c5", 1, 100},
          {{"e2e4", "e7e5"}, "g1f3", 2, 50},
          {{"e2e4", "e7e5"}, "f2f4", 0, 0},
          {{"e2e4", "e7e5", "g1f3", "b8c6"}, "f1b5", 1, 100}}},
        {40, 2, true, {{{}, "e2e4", 3, 0}, {{}, "d2d4", 0, 0}, {{"e2e4"}, "e7e5", 2, -50}, {{"e2e4"}, "c7c5", 0, 0}}},
        {1, 1, false, {{{}, "e2e4", 4, 0}, {{"e2e4"}, "e7e5", 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxPly * 100 + c.minGames);
        PgnBookBuilder builder(c.maxPly, c.minGames);
        std::ostringstream report;
        builder.addText(text, "test.pgn", report);
        EXPECT_EQ(report.str(),
                  c.reportsGame3 ? "game 3 (test.pgn): \"Ke3\" is not a legal move at ply 3; skipped\n" : "");
        // The number of games read includes a skipped one, so it stays at 5 in all the cases.
        EXPECT_EQ(builder.gamesRead(), 5);
        EXPECT_EQ(builder.gamesSkipped(), c.reportsGame3 ? 1 : 0);
        BookWriter writer;
        builder.build(writer);
        ProgramDir dir;
        std::string error;
        ASSERT_TRUE(writer.write(dir.file("book.bin"), error)) << error;
        // Declared after dir, so the book is destroyed first, before programPath is put back.
        OpeningBook book;
        ASSERT_TRUE(book.isOpen());
        for (const auto& [moves, move, count, score] : c.expect) {
            Board b;
            for (const char* m : moves)
                b.doMove(moveOn(b, m));
            SCOPED_TRACE(move);
            // Stays 0 when no entry matches, which is how a row with count 0 checks that the move
            // is absent.
            unsigned found = 0;
            for (const BookInfo& info : entriesOf(*book.getReader(), b)) {
                if (entryMove(b, info) != move)
                    continue;
                found = info.count();
                EXPECT_EQ(info.score(), score);
                EXPECT_EQ(info.recommendation(), 50);
                EXPECT_EQ(info.learnedResult(), 0);
                EXPECT_EQ(info.learnedScore, 0.0f);
            }
            EXPECT_EQ(found, count);
        }
    }
}

TEST(PgnBook, BrokenTextEndsWithTheGamesThatCanBeRead)
{
    initBoardTables();
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::vector<std::vector<std::string>> moves;  // of each game read
    };
    const Case cases[] = {
        {"}", {}},
        {"]", {}},
        {"\0"s, {}},
        {"}}}{", {}},
        {"1. e4 e5\0 2. Nf3 1-0"s, {{"e4", "e5", "Nf3"}}},
        {"1. e4\0\0e5 }2. Nf3] 1-0"s, {{"e4", "e5", "Nf3"}}},
        {"[Event \"x\"]\n1. d4 {never closed", {{"d4"}}},
        {"1. d4 ((((( d5", {{"d4"}}},
        {"1. d4 ))) d5 $ $12 *", {{"d4", "d5"}}},
        {"[Event \"x\"\0]\n[\0\n1. c4 *"s, {{"c4"}}},
        {"%\n;\n\0;"s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const std::vector<PgnBookGame> games = readPgnGames(c.text);
        std::vector<std::vector<std::string>> moves;
        for (const PgnBookGame& g : games)
            moves.push_back(g.moves);
        EXPECT_EQ(moves, c.moves);
        PgnBookBuilder builder(40, 1);
        std::ostringstream report;
        builder.addText(c.text, "broken.pgn", report);
        EXPECT_EQ(builder.gamesRead(), int(c.moves.size()));
    }
}

TEST(BookWriter, CountsLayoutLimitsAndTheTemporaryFile)
{
    initBoardTables();
    struct CountCase {
        uint64_t count;
        unsigned stored;
    };
    for (const CountCase c : {CountCase{0, 0}, {255, 255}, {256, 256}, {300, 288}, {8175, 8160}, {8176, 8192},
                              {65535, 65280}, {10000000, 65280}}) {
        BookInfo info;
        uint8_t byte, scale;
        encodeBookCount(c.count, byte, scale);
        info.init(1, byte, scale, 0);
        EXPECT_EQ(info.count(), c.stored) << c.count;
    }

    BookWriter writer;
    std::string error;
    BookLayout layout;
    EXPECT_FALSE(writer.plan(layout, error));
    EXPECT_EQ(error, "no book moves to write");
    for (uint64_t i = 1; i <= 70000; ++i) {
        BookWriterEntry e;
        e.hash = i * 0x9E3779B97F4A7C15ull;
        writer.addEntry(e);
    }
    layout = BookLayout{1, 0, 0};
    EXPECT_FALSE(writer.plan(layout, error));
    EXPECT_NE(error.find("70000 entries do not fit a book"), std::string::npos) << error;
    layout = BookLayout{10, 4096, 1};
    EXPECT_FALSE(writer.plan(layout, error));
    EXPECT_EQ(error, "the page size is too small for the entries of a page");
    layout = BookLayout();
    ASSERT_TRUE(writer.plan(layout, error)) << error;
    EXPECT_GE(layout.pageCount, 19);
    EXPECT_EQ(layout.pageSize % 4096, 0);

    ProgramDir dir;
    EXPECT_FALSE(writer.write(dir.file("missing/book.bin"), error));
    EXPECT_EQ(error, "cannot write " + dir.file("missing/book.bin") + ": No such file or directory");
    ASSERT_TRUE(writer.write(dir.file("book.bin"), error)) << error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
        << "a temporary file is left";
    const std::vector<unsigned char> bytes = readBytes(dir.file("book.bin"));
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes.size(), size_t(bytes[1]) * readLE32(&bytes[2]));
}
