// The book reader: opening and checking the file, one mapped page at a time, and the entries of
// a position's chain; the driver's book object.
#include "book/book.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "book/bookhooks.h"
#include "book/bytes.h"
#include "settings/settings.h"

namespace {

// A learned score that is not a number reads as nothing learned.
float sane(float f) { return std::isfinite(f) ? f : 0.0f; }

}  // namespace

BookReader::BookReader(const std::string& fileName) : name(fileName), path(pathInProgramDir(fileName))
{
    opened = openBook() ? 1 : 0;
}

BookReader::~BookReader() { release(); }

bool BookReader::openBook()
{
    writable = true;
    file = util.openFile(path);
    // An installed book may be one the user cannot write: it is played from all the same.
    if (file == InvalidFile && isPermissionError(lastSystemError())) {
        const std::string why = lastSystemErrorText();
        file = util.openFileForReading(path);
        if (file != InvalidFile) {
            writable = false;
            std::fflush(stdout);
            std::fprintf(stderr, "Warning: cannot write %s (%s: %s): playing from it without book learning\n",
                         name.c_str(), path.c_str(), why.c_str());
            std::fflush(stderr);
        }
    }
    if (file == InvalidFile) {
        std::fflush(stdout);
        std::fputs("Warning: could not open book file\n", stderr);
        std::fflush(stderr);
        return false;
    }
    fileIdentity(file, opening);
    mapping = util.createMapping(file, writable);
    if (!mapping.valid()) {
        messageBox("Error", "Error: could not create file mapping for opening book");
        release();
        return false;
    }
    view = util.mapView(mapping, 0, BookHeaderView);
    if (!view) {
        messageBox("Error", "Error: file mapping failed for opening book");
        release();
        return false;
    }
    viewSize = BookHeaderView;
    writeBookNotice(("Using book file " + name).c_str());

    const unsigned char* p = static_cast<const unsigned char*>(view);
    std::memcpy(headerBytes, p, sizeof headerBytes);
    head.version = p[0];
    head.pageCount = p[1];
    head.pageSize = int32_t(readLE32(p + 2));
    head.indexSize = int32_t(readLE32(p + 6));
    if (head.version != BookVersion) {
        char text[96];
        std::snprintf(text, sizeof text, "Expected book version %d, got %d instead", BookVersion, head.version);
        messageBox("Warning", text);
        release();
        return false;
    }
    // Every later address is computed from these: a header that cannot describe this file
    // would send the reader outside its pages.
    if (!headerIsSound(int64_t(mapping.size))) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Book header not valid: %d pages of %ld bytes with %ld index slots in a file of %lld bytes",
                      head.pageCount, long(head.pageSize), long(head.indexSize), (long long)mapping.size);
        messageBox("Warning", text);
        release();
        return false;
    }
    dropView();
    ++openings;
    return true;
}

void BookReader::release()
{
    dropView();
    if (mapping.valid())
        util.closeMapping(mapping);
    if (file != InvalidFile)
        util.closeFile(file);
    file = InvalidFile;
    head = BookHeader();
}

bool BookReader::fileIsCurrent()
{
    if (!isOpen())
        return false;
    FileIdentity atPath;
    const bool named = fileIdentity(path, atPath);
    if (file == InvalidFile) {
        // The book went away or could not be read after a change: it is tried again once the
        // path names something else than at the last try (a copy still being written, say).
        if (!named || (atPath.sameFile(lastTry) && atPath.size == lastTry.size &&
                       atPath.modifiedNs == lastTry.modifiedNs))
            return false;
        lastTry = atPath;
        return openBook();
    }
    // A page past the end of a file that shrank kills the process at its first touch, and a
    // replaced or rewritten file has another header: both are seen here, before the view is used.
    FileIdentity now;
    unsigned char bytes[sizeof headerBytes];
    if (fileIdentity(file, now) && now.size == opening.size && named && atPath.sameFile(now) &&
        readFileAt(file, bytes, sizeof bytes, 0) == int64_t(sizeof bytes) &&
        std::memcmp(bytes, headerBytes, sizeof bytes) == 0)
        return true;
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: book file %s changed while in use; opening it again\n", name.c_str());
    std::fflush(stderr);
    release();
    lastTry = atPath;
    if (!named)
        lastTry = FileIdentity();
    return openBook();
}

// Clears data and currentPage together with the view, so that mapPage() does not take the old page
// for mapped and entryAddress() returns null.
void BookReader::dropView()
{
    if (view)
        util.unmapView(view, viewSize);
    view = nullptr;
    viewSize = 0;
    data = nullptr;
    currentPage = -1;
}

// Works in 64 bits so that the products cannot overflow. Pages and slots must be at least 1
// because locate() divides by both. With 1000 slots a page needs at least 12 + 2000 = 2012 bytes.
// The file may be longer than its pages.
bool BookReader::headerIsSound(int64_t fileSize) const
{
    const int64_t pages = head.pageCount;
    const int64_t pageSize = head.pageSize;
    const int64_t slots = head.indexSize;
    return pages >= 1 && slots >= 1 && pageSize >= BookPageHeaderSize + 2 * slots && pages * pageSize <= fileSize;
}

bool BookReader::mapPage(int page)
{
    // A request that meets a changed file finds nothing: its page numbers belong to the old one.
    const unsigned before = openings;
    if (!fileIsCurrent() || openings != before)
        return false;
    return mapCheckedPage(page);
}

bool BookReader::mapCheckedPage(int page)
{
    if (page == currentPage && data)
        return true;
    dropView();
    if (page < 0 || page >= head.pageCount)
        return false;
    const size_t size = size_t(head.pageSize);
    view = util.mapView(mapping, uint64_t(page) * uint64_t(head.pageSize), size);
    if (!view) {
        messageBox("Error", "File mapping failed for opening book");
        return false;
    }
    viewSize = size;
    data = view;
    currentPage = page;
    return true;
}

bool BookReader::flushPage()
{
    if (!view)
        return false;
    return util.flushView(view, viewSize);
}

void BookReader::locate(uint64_t hash, BookLocation& loc)
{
    loc.index = -1;
    if (fileIsCurrent())
        locateChecked(hash, loc);
}

void BookReader::locateChecked(uint64_t hash, BookLocation& loc)
{
    loc.page = int32_t(hash % head.pageCount);
    if (!mapCheckedPage(loc.page))
        return;
    const uint64_t slot = (hash >> 32) % uint64_t(head.indexSize);
    loc.index = int16_t(readLE16(pageData() + BookPageHeaderSize + 2 * slot));
}

void BookReader::lookup(const Board& board, BookLocation& loc)
{
    loc.index = -1;
    if (!fileIsCurrent())
        return;
    loc.page = int32_t(board.hashCode() % head.pageCount);
    // A position that occurred before in the game has no book moves.
    if (board.repetitionCount() > 0)
        return;
    locateChecked(board.hashCode(), loc);
}

// Entries follow the page header and the index slots: with 1000 slots, entry 3 starts at 12 + 2000
// + 51 = 2063. Null when no page is mapped or the entry's 17 bytes would pass the page end. The
// address is valid only while the page stays mapped.
unsigned char* BookReader::entryAddress(uint16_t entry) const
{
    if (!data)
        return nullptr;
    const int64_t offset = BookPageHeaderSize + 2 * int64_t(head.indexSize) + int64_t(BookEntrySize) * entry;
    if (offset + BookEntrySize > head.pageSize)
        return nullptr;
    return pageData() + offset;
}

bool BookReader::readEntry(const BookLocation& loc, BookInfo& info)
{
    if (loc.isNone() || loc.page != currentPage)
        return false;
    const unsigned char* p = entryAddress(loc.entry());
    if (!p)
        return false;
    // init() takes the flags (byte 10) before the move index (byte 9). It also zeroes the score
    // and the learned result, so those are set after it. The candidates and move fields of info
    // keep their values.
    info.init(readLE64(p), p[8], p[10], p[9]);
    info.scoreByte = int8_t(p[11]);
    info.setLocation(loc);
    info.learnedScore = sane(readLEFloat(p + 12));
    info.learnedResultByte = p[16];
    return true;
}

bool BookReader::writeLearnedResult(const BookLocation& loc, const BookInfo& info)
{
    if (!writable || !mapPage(loc.page))
        return false;
    unsigned char* p = entryAddress(loc.entry());
    if (loc.isNone() || !p || readLE64(p) != info.hash)
        return false;
    p[16] = info.learnedResultByte;
    return flushPage();
}

bool BookReader::addLearnedScore(const BookLocation& loc, float factor)
{
    if (!writable || !mapPage(loc.page))
        return false;
    unsigned char* p = entryAddress(loc.entry());
    if (loc.isNone() || !p)
        return false;
    writeLEFloat(p + 12, sane(readLEFloat(p + 12)) + factor);
    return flushPage();
}

OpeningBook::OpeningBook() : OpeningBook("book.bin") {}

OpeningBook::OpeningBook(const std::string& fileName)
{
    // Seeds std::rand for the whole process, not just for the book.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The reader exists even when its file could not be opened; isOpen() covers both cases.
    reader = new BookReader(fileName);
}

OpeningBook::~OpeningBook() { delete reader; }

int OpeningBook::getBookMoves(const Board& board, Move moves[MaxBookMoves], int weights[MaxBookMoves])
{
    if (!isOpen())
        return 0;
    return reader->getBookMoves(board, moves, weights, MaxBookMoves);
}

Move OpeningBook::pickMove(const Board& board, BookInfo& info)
{
    // Only the hash is reset, which makes isSet() false; the other fields may still hold an
    // earlier move's values.
    info.clear();
    if (!isOpen())
        return NullMove;
    BookLocation location;
    reader->lookup(board, location);
    return reader->pick(board, location, info);
}

void OpeningBook::storeLearnedResult(const BookInfo& info)
{
    if (isOpen())
        reader->writeLearnedResult(info.location, info);
}

void OpeningBook::learnScore(const BookInfo& info, float factor)
{
    if (!isOpen() || !reader->canLearn())
        return;
    if (bookLogWrite) {
        char text[96];
        std::snprintf(text, sizeof text, "page = %d index = %d factor = %7.2f\n", int(info.location.page),
                      int(info.location.entry()), double(factor));
        bookLogWrite(text);
    }
    if (!isOpen())
        return;
    // Only into the entry the move was chosen from.
    BookInfo stored;
    if (reader->mapPage(info.location.page) && reader->readEntry(info.location, stored) && stored.hash == info.hash)
        reader->addLearnedScore(info.location, factor);
}
