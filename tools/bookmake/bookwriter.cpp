// The book file writer: placement of positions on pages and slots, chains, and the file itself.
#include "tools/bookmake/bookwriter.h"

#include <algorithm>
#include <cstdio>

#include "board/movegen.h"
#include "book/book.h"
#include "book/bytes.h"
#include "tools/toolfiles/toolfiles.h"

namespace {

// Collects book moves by position hash and lays them out as a file of equally large pages. addMove
// turns a move into its place in the generated move list and hands it to addEntry; positions then
// maps each hash to indices into entries, in order of arrival. plan settles page count, slots and
// page size, image fills the bytes by that layout, and write runs both before it replaces the
// file. image checks no bounds itself, so its layout must have passed plan with the same entries.
constexpr int Alignment = 4096;            // pages start on the system's page boundaries
constexpr int MaxPageEntries = 0xFFFF;     // entry numbers 0..0xFFFE; 0xFFFF marks an empty slot
constexpr uint64_t MaxFileSize = uint64_t(1) << 32;

// The page comes from the whole hash and the slot from its upper 32 bits, which keeps the two
// independent. Were both taken from the same number, then with 2 pages and 4 slots page 0 would
// use only slots 0 and 2. Example: hash 0x0000000500000007 with 3 pages and 4 slots goes to page
// 0, slot 1.
int pageOf(uint64_t hash, int pages) { return int(hash % uint64_t(pages)); }
int slotOf(uint64_t hash, int slots) { return int((hash >> 32) % uint64_t(slots)); }

}  // namespace

// Fits a count into one byte plus a scale, rounding to the nearest unit. 300 becomes (300 + 16) /
// 32 = 9, read as 288; 8,175 is the last count in units of 32, and 8,176 becomes 32 units of 256.
// Very large counts stop at 255 units. scaleFlags is overwritten, so other bits must be added
// after the call.
void encodeBookCount(uint64_t count, uint8_t& byte, uint8_t& scaleFlags)
{
    if (count <= 255) {
        byte = uint8_t(count);
        scaleFlags = 0;
    } else if ((count + 16) / 32 <= 255) {
        byte = uint8_t((count + 16) / 32);
        scaleFlags = BookCount32Flag;
    } else {
        byte = uint8_t(std::min<uint64_t>((count + 128) / 256, 255));
        scaleFlags = BookCount256Flag;
    }
}

// Gives the move's place in the generated list, or -1. Only from, to and promotion are compared,
// so the caller's move need not match in anything else. The file stores this place instead of the
// move: a change in the generator's order would make existing books name other moves.
int bookMoveIndex(const Board& position, Move move)
{
    Board board(position);
    Move list[BookMoveListSize];
    Move_Generator generator(board, nullptr, 0, NullMove);
    const int n = generateBookMoveList(generator, list, true);
    for (int i = 0; i < n; ++i)
        if (list[i].from() == move.from() && list[i].to() == move.to() && list[i].promotion() == move.promotion())
            return i;
    return -1;
}

bool BookWriter::addMove(const Board& board, Move move, uint64_t count, int recommendation, int score,
                         std::string& error)
{
    const int index = bookMoveIndex(board, move);
    // The place is stored in one byte. A refused move sets error and adds nothing.
    if (index < 0 || index > 255) {
        error = index < 0 ? "the move is not one of the position's moves" : "the move lies beyond place 255";
        return false;
    }
    BookWriterEntry e;
    e.hash = board.hashCode();
    encodeBookCount(count, e.count, e.flags);
    // The recommendation shares its byte with the scale flag set just before; the clamp keeps it
    // within the five low bits.
    e.flags |= uint8_t(std::clamp(recommendation, 0, 31));
    e.moveIndex = uint8_t(index);
    e.score = int8_t(std::clamp(score, -128, 127));
    addEntry(e);
    return true;
}

void BookWriter::addEntry(const BookWriterEntry& entry)
{
    // The size before the push is the index the new entry is about to get, so these two lines must
    // keep their order. Equal moves are not merged; each call adds an entry.
    positions[entry.hash].push_back(entries.size());
    entries.push_back(entry);
    // Which entry ends a chain is known only in image, which sets the flag there.
    entries.back().flags &= uint8_t(~BookLastFlag);
}

size_t BookWriter::playableCount() const
{
    return size_t(std::count_if(entries.begin(), entries.end(), [](const BookWriterEntry& e) {
        return (e.flags & BookRecommendationMask) != 0 && e.score != BookNoScore;
    }));
}

// A zero field of layout is chosen here, any other is kept as a demand. layout changes only on
// success.
bool BookWriter::plan(BookLayout& layout, std::string& error) const
{
    if (entries.empty()) {
        error = "no book moves to write";
        return false;
    }
    const bool givenPages = layout.pageCount != 0, givenSlots = layout.indexSize != 0, givenSize = layout.pageSize != 0;
    if (givenPages && (layout.pageCount < 1 || layout.pageCount > 255)) {
        error = "the page count must lie within 1..255";
        return false;
    }
    if (givenSlots && layout.indexSize < 1) {
        error = "the index size must be at least 1";
        return false;
    }
    const int firstPages =
        givenPages ? layout.pageCount : std::max<int>(1, int((entries.size() * 17 + 65535) / 65536));
    const int lastPages = givenPages ? layout.pageCount : 255;
    for (int pages = firstPages; pages <= lastPages; ++pages) {
        // Aims at about one slot per position: 1,000 positions on 3 pages give 334 slots.
        const int slots = givenSlots ? layout.indexSize
                                     : std::clamp(int((positions.size() + pages - 1) / pages), 1, 16384);
        std::vector<size_t> perPage(size_t(pages), 0);
        for (const auto& [hash, list] : positions)
            perPage[size_t(pageOf(hash, pages))] += list.size();
        // All pages have the same size, so the fullest one decides it.
        const size_t most = *std::max_element(perPage.begin(), perPage.end());
        if (most > size_t(MaxPageEntries))
            continue;
        // An entry takes 17 bytes and a slot 2. With 334 slots and 3,000 entries on the fullest
        // page this is 12 + 668 + 51,000 = 51,680, rounded up below to 13 x 4,096 = 53,248.
        const uint64_t needed = 12 + 2 * uint64_t(slots) + 17 * uint64_t(most);
        uint64_t size = givenSize ? uint64_t(layout.pageSize)
                                  : std::max<uint64_t>((needed + Alignment - 1) / Alignment * Alignment, Alignment);
        if (size < needed) {
            error = "the page size is too small for the entries of a page";
            return false;
        }
        if (size > uint64_t(INT32_MAX) || size * uint64_t(pages) > MaxFileSize)
            continue;
        layout.pageCount = pages;
        layout.indexSize = slots;
        layout.pageSize = int(size);
        return true;
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "%zu entries do not fit a book: it has at most 255 pages (the page count is one byte) of at "
                  "most 65,535 entries",
                  entries.size());
    error = text;
    return false;
}

std::vector<unsigned char> BookWriter::image(const BookLayout& l) const
{
    std::vector<unsigned char> bytes(size_t(l.pageCount) * size_t(l.pageSize), 0);
    bytes[0] = BookVersion;
    bytes[1] = uint8_t(l.pageCount);
    writeLE32(&bytes[2], uint32_t(l.pageSize));
    writeLE32(&bytes[6], uint32_t(l.indexSize));

    // Positions by page and slot; a slot's chain holds its positions one after another.
    std::vector<std::vector<std::vector<uint64_t>>> placed(size_t(l.pageCount),
                                                           std::vector<std::vector<uint64_t>>(size_t(l.indexSize)));
    for (const auto& [hash, list] : positions)
        placed[size_t(pageOf(hash, l.pageCount))][size_t(slotOf(hash, l.indexSize))].push_back(hash);

    for (int page = 0; page < l.pageCount; ++page) {
        // Numbers the entries within one page. A slot stores the number of its chain's first entry
        // and the rest follow directly, so no links are needed: if slot 0 holds positions with 3
        // and 2 entries, the next used slot stores 5.
        int next = 0;
        for (int slot = 0; slot < l.indexSize; ++slot) {
            const std::vector<uint64_t>& chain = placed[size_t(page)][size_t(slot)];
            writeLE16(&bytes[bookSlotOffset(l, page, slot)], chain.empty() ? BookNoEntry : uint16_t(next));
            unsigned char* last = nullptr;
            for (uint64_t hash : chain) {
                for (size_t i : positions.at(hash)) {
                    const BookWriterEntry& e = entries[i];
                    unsigned char* p = &bytes[bookEntryOffset(l, page, next++)];
                    // The hash goes into each entry because positions that share a slot share a
                    // chain and must be told apart.
                    writeLE64(p, e.hash);
                    p[8] = e.count;
                    p[9] = e.moveIndex;
                    p[10] = e.flags;
                    p[11] = uint8_t(e.score);
                    writeLEFloat(p + 12, e.learnedScore);
                    p[16] = e.learnedResult;
                    last = p;
                }
            }
            // One flag per chain, on its final entry, not one per position.
            if (last)
                last[10] |= BookLastFlag;
        }
    }
    return bytes;
}

bool BookWriter::write(const std::string& path, std::string& error, BookLayout layout,
                       const std::vector<std::string>& inputs) const
{
    if (!plan(layout, error))
        return false;
    const std::vector<unsigned char> bytes = image(layout);
    return writeOutputFile(path, bytes.data(), bytes.size(), inputs, error);
}
