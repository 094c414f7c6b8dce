// Opening book and learning: the book file and its moves, result, score and position learning.
// This header: the opening book "book.bin": the records of its entries, the reader that maps the
// file one page at a time, the weighting, choice and listing of book moves, and the write-backs of
// learning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/types.h"
#include "book/filemapping.h"

class Board;
class Move_Generator;

// Version byte of the book files this reader knows.
constexpr int BookVersion = 10;
// Bytes of one entry in the file, and of the area before a page's index slots.
constexpr int BookEntrySize = 17;
constexpr int BookPageHeaderSize = 12;
// Index slot (and entry number) that marks an empty slot.
constexpr uint16_t BookNoEntry = 0xFFFF;
// Bytes mapped to read the header.
constexpr size_t BookHeaderView = 4096;

// Flags byte of an entry.
constexpr uint8_t BookLastFlag = 0x80;     // last entry of its chain
constexpr uint8_t BookCount256Flag = 0x40; // count in units of 256
constexpr uint8_t BookCount32Flag = 0x20;  // count in units of 32 (unless bit 6 is set)
constexpr uint8_t BookRecommendationMask = 0x1F;
// Score byte of an entry without a score.
constexpr int BookNoScore = -100;

// Capacity of the book move list of one position.
constexpr int BookMoveListSize = 256;

// The address of one entry: its page and its entry number (-1, that is 0xFFFF: none).
struct BookLocation {
    int32_t page = 0;
    int16_t index = 0;

    void clear()
    {
        page = 0;
        index = 0;
    }
    bool isNone() const { return uint16_t(index) == BookNoEntry; }
    uint16_t entry() const { return uint16_t(index); }
};

struct BookInfo;

// One file entry unpacked.
struct BookEntry {
    uint64_t hash = 0;
    uint8_t count = 0;
    uint8_t moveIndex = 0;
    uint8_t flags = 0;
    int8_t score = 0;
    float learnedScore = 0.0f;
    uint8_t learnedResult;

    BookEntry() = default;
    // A search key: only the hash code, the move index, the flags, the score and the learned
    // result are set (all but the hash to zero).
    explicit BookEntry(uint64_t h) : hash(h), learnedResult(0) {}
    bool operator==(const BookInfo& info) const;
};

// The unpacked entry as the rest of the engine passes it around; hash 0: no book move.
struct BookInfo {
    uint64_t hash;
    uint8_t countByte;
    uint8_t moveIndex;
    uint8_t flags;
    int8_t scoreByte;
    float learnedScore;
    uint8_t learnedResultByte;  // bits 0-6 a signed value; bit 7 carried along
    int32_t candidates;         // moves the choice chose among; 0 when only read
    BookLocation location;
    Move move;

    BookInfo()
        : hash(0), countByte(0), moveIndex(0), flags(0), scoreByte(0), learnedScore(0.0f), learnedResultByte(0),
          candidates(0), location(), move(NullMove)
    {
    }

    void init(uint64_t h, uint8_t count, uint8_t flagBits, uint8_t index)
    {
        hash = h;
        countByte = count;
        flags = flagBits;
        moveIndex = index;
        scoreByte = 0;
        learnedResultByte = 0;
    }
    uint64_t getHash() const { return hash; }
    bool isSet() const { return hash != 0; }
    void clear() { hash = 0; }
    bool isLast() const { return (flags & BookLastFlag) != 0; }
    int recommendation() const { return (flags & BookRecommendationMask) * 5; }
    unsigned count() const
    {
        if (flags & BookCount256Flag)
            return unsigned(countByte) << 8;
        if (flags & BookCount32Flag)
            return unsigned(countByte) << 5;
        return countByte;
    }
    int score() const { return scoreByte; }
    int learnedResult() const
    {
        const int v = learnedResultByte & 0x7F;
        return (v & 0x40) ? v - 128 : v;
    }
    void setLocation(const BookLocation& loc) { location = loc; }
    void getLocation(BookLocation& loc) const { loc = location; }
    void setMove(Move m) { move = m; }
    void setCandidateCount(int n) { candidates = n; }
    int candidateCount() const { return candidates; }

    static BookInfo fromCandidate(const BookEntry& e)
    {
        BookInfo info;
        info.hash = e.hash;
        info.countByte = e.count;
        info.moveIndex = e.moveIndex;
        info.flags = e.flags;
        info.scoreByte = e.score;
        info.learnedScore = e.learnedScore;
        info.learnedResultByte = e.learnedResult;
        return info;
    }

    // Adds delta to the learned result when the sum stays within -63..63; bit 7 is kept.
    void adjustLearnedResult(int delta)
    {
        const int v = learnedResult() + delta;
        if (v < -63 || v > 63)
            return;
        learnedResultByte = uint8_t((learnedResultByte & 0x80) | (v & 0x7F));
    }
};

inline bool BookEntry::operator==(const BookInfo& info) const { return hash == info.hash; }

// The four header values the reader keeps.
struct BookHeader {
    uint8_t version = 0;
    uint8_t pageCount = 0;
    int32_t pageSize = 0;
    int32_t indexSize = 0;
};

// The weight (at most 100) of an entry among entries whose counts sum to total, under the book
// and learning options.
int bookMoveWeight(const BookInfo& entry, unsigned total);

// The position's book move list: evasions in check, else captures and promotions (all four
// pieces) followed by the quiet moves, in the generator's order; sorted (by start + 128 x
// destination, promotions to queen, rook and bishop masked with 0xB000, 0x8000, 0x4000) when
// asked. Returns the number of moves (at most BookMoveListSize).
int generateBookMoveList(Move_Generator& generator, Move* moves, bool sorted);

// The pseudo-random source of the choice: std::rand unless a test puts its own in.
extern int (*bookRandom)();

class BookReader {
public:
    explicit BookReader(const std::string& fileName);
    ~BookReader();
    BookReader(const BookReader&) = delete;
    BookReader& operator=(const BookReader&) = delete;

    // Open: the book was found at the start. Its file may still be missing for a while after a
    // change (then every request finds nothing until a usable file is back).
    bool isOpen() const { return opened != 0; }
    // Whether learning may write into the file (false for a book this process may not write).
    bool canLearn() const { return writable && file != InvalidFile; }
    const BookHeader& header() const { return head; }

    // The location of the chain of the board's position; index -1 when there is none, when the
    // page cannot be mapped, or when the position occurred before in the game.
    void lookup(const Board& board, BookLocation& loc);
    // The same for a hash code, without the repetition rule.
    void locate(uint64_t hash, BookLocation& loc);
    // Makes the page current; false when it cannot be mapped.
    bool mapPage(int page);
    // Unpacks the entry at loc from the current page (mapped first by the caller); false, with
    // info untouched, when no page is mapped or the entry does not lie within the page.
    bool readEntry(const BookLocation& loc, BookInfo& info);
    // Writes the current page back to the file; false when that failed (reported).
    bool flushPage();

    // The weighted choice of a move for the board from the chain at loc; NullMove when none.
    Move pick(const Board& board, const BookLocation& loc, BookInfo& info);
    // Up to limit book moves with their weights, highest weight first.
    int getBookMoves(const Board& board, Move* moves, int* weights, int limit);
    // The number of the position's entries with a weight other than 0 (no repetition rule).
    int countBookMoves(uint64_t hash);

    // The write-backs of learning: the learned-result byte, and a factor added to the learned
    // score; each flushes the page. False when nothing was written.
    bool writeLearnedResult(const BookLocation& loc, const BookInfo& info);
    bool addLearnedScore(const BookLocation& loc, float factor);

private:
    struct Candidate;
    struct Totals {
        int recommended = 0;
        unsigned total = 0;
    };

    // Opens, maps and checks the file at the path; false, with everything released, when it
    // cannot be used.
    bool openBook();
    void release();
    // Whether the file can be used as it was opened; a file changed, shrunk or replaced since is
    // opened again here first (false when that fails, and for the request that saw the change).
    bool fileIsCurrent();
    // mapPage and locate for a request that has just seen the file current: one look at the file
    // (two stats and a read) per request.
    bool mapCheckedPage(int page);
    void locateChecked(uint64_t hash, BookLocation& loc);
    // Unmaps the view, if any: no page is current.
    void dropView();
    bool headerIsSound(int64_t fileSize) const;
    unsigned char* entryAddress(uint16_t entry) const;
    unsigned char* pageData() const { return static_cast<unsigned char*>(data); }
    // Runs fn on every entry of the chain at loc whose hash code is hash; fn returns false to stop.
    template <class Fn>
    void walkChain(const BookLocation& loc, uint64_t hash, Fn fn);
    Totals recommendedTotals(const BookLocation& loc, uint64_t hash);
    Move choose(Board& board, const Candidate* candidates, int count, int sum, BookInfo& info);

    FileHandle file = InvalidFile;
    void* view = nullptr;
    size_t viewSize = 0;
    void* data = nullptr;
    FileMapping mapping;
    uint8_t opened = 0;
    int currentPage = -1;
    BookHeader head;
    FileMappingUtil util;
    std::string name;  // as given, for the messages
    std::string path;
    bool writable = true;
    unsigned openings = 0;               // successful openings of a file
    FileIdentity opening;                // the file when it was opened
    FileIdentity lastTry;                // what the path named at the last opening after a change
    unsigned char headerBytes[10] = {};  // the header as read at the opening
};

// Walks a chain: from its first entry up to and including the first with the last flag, or to
// the end of the page.
template <class Fn>
inline void BookReader::walkChain(const BookLocation& start, uint64_t hash, Fn fn)
{
    if (start.isNone() || !mapPage(start.page))
        return;
    BookLocation cursor = start;
    while (!cursor.isNone()) {
        BookInfo info;
        // A chain that runs off its page without a last flag ends there.
        if (!readEntry(cursor, info))
            return;
        if (info.hash == hash && !fn(info))
            return;
        if (info.isLast())
            return;
        cursor.index = int16_t(uint16_t(cursor.entry() + 1));
    }
}

class OpeningBook {
public:
    static constexpr int MaxBookMoves = 20;

    // Seeds the pseudo-random generator from the time of day and opens "book.bin" next to the
    // program file (or the named file there).
    OpeningBook();
    explicit OpeningBook(const std::string& fileName);
    ~OpeningBook();
    OpeningBook(const OpeningBook&) = delete;
    OpeningBook& operator=(const OpeningBook&) = delete;

    BookReader* getReader() { return reader; }
    bool isOpen() const { return reader && reader->isOpen(); }

    // The book moves of the position with their weights, highest weight first; how many (at
    // most MaxBookMoves), 0 without a book.
    int getBookMoves(const Board& board, Move moves[MaxBookMoves], int weights[MaxBookMoves]);
    // Clears info's hash, then looks the position up and picks a move; NullMove without a book.
    Move pickMove(const Board& board, BookInfo& info);
    // Writes the learned-result byte of info back to its entry.
    void storeLearnedResult(const BookInfo& info);
    // Logs and adds a factor (pawns) to the learned score of the entry of a logged book move.
    void learnScore(const BookInfo& info, float factor);

private:
    BookReader* reader = nullptr;
};

// Result learning of a finished game from the book moves of the game log.
// engineWhite: 1 when the engine played White; result: 1 White won, -1 Black won, 0 draw;
// ratingDiff: the opponent's rating minus the engine's.
int learnBookResult(int engineWhite, int result, int ratingDiff);
