// The writer of book files: entries collected by position, laid out in pages of index slots and
// chains (each chain within its page), and written whole: under a temporary name beside the file,
// then renamed into place.
// The book maker and the tests' fixture books both come from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"

// One entry as it goes into the file; the writer sets the last-of-chain flag itself.
struct BookWriterEntry {
    uint64_t hash = 0;
    uint8_t count = 0;        // count byte, scaled by the flags' bits 5 and 6
    uint8_t moveIndex = 0;
    uint8_t flags = 0;        // recommendation (bits 0-4) and the count scale
    int8_t score = -100;      // -100: no score
    float learnedScore = 0.0f;
    uint8_t learnedResult = 0;
};

// Page count, page size and index size of a book; zeros are chosen by the writer.
struct BookLayout {
    int pageCount = 0;
    int pageSize = 0;
    int indexSize = 0;
};

// A count as its byte and scale bits: exact up to 255, then in units of 32, then of 256
// (rounded, at most 255 x 256).
void encodeBookCount(uint64_t count, uint8_t& byte, uint8_t& scaleFlags);

// Where entry i of a page lies, and where slot s does.
inline size_t bookEntryOffset(const BookLayout& l, int page, int entry)
{
    return size_t(page) * size_t(l.pageSize) + 12 + 2 * size_t(l.indexSize) + 17 * size_t(entry);
}
inline size_t bookSlotOffset(const BookLayout& l, int page, int slot)
{
    return size_t(page) * size_t(l.pageSize) + 12 + 2 * size_t(slot);
}

class BookWriter {
public:
    // Adds the move of the board's position with a count (as played), a recommendation field
    // (0..31) and a score (-100 for none). False, with the reason, when the move is not in the
    // position's book move list or lies beyond the 256 places an entry can name.
    bool addMove(const Board& board, Move move, uint64_t count, int recommendation, int score, std::string& error);
    // Adds an entry as it is (tests build odd books with it).
    void addEntry(const BookWriterEntry& entry);

    size_t entryCount() const { return entries.size(); }
    size_t positionCount() const { return positions.size(); }
    // Entries that the engine plays with its default options: a recommendation above 0 and a score.
    size_t playableCount() const;

    // Fills in the zero fields of the layout so that every page's chains fit it, and checks a
    // given one. False with the reason when the entries cannot fit a book (the page count is
    // one byte, a page holds at most 65,535 entries).
    bool plan(BookLayout& layout, std::string& error) const;
    // The bytes of the book file in a planned layout.
    std::vector<unsigned char> image(const BookLayout& layout) const;
    // Plans, then writes the file under a temporary name beside path (through links) and renames it
    // into place; a device is written directly, a directory or one of the inputs refused.
    bool write(const std::string& path, std::string& error, BookLayout layout = BookLayout(),
               const std::vector<std::string>& inputs = {}) const;

private:
    std::vector<BookWriterEntry> entries;
    std::map<uint64_t, std::vector<size_t>> positions;  // hash code -> its entries, in order added
};

// The place of a move in the board's book move list; -1 when it is not there.
int bookMoveIndex(const Board& board, Move move);
