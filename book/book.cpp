#include "book/book.h"

#include <cstdlib>
#include <ctime>

#include "driver/options.h"

BookInfo::BookInfo()
    : hash(0), page(0), index(-1), move(NullMove), weight(0), learnedScore(0), candidateCount(0)
{
}

BookReader::BookReader() = default;
BookReader::~BookReader() = default;

bool BookReader::open(const char* path)
{
    // No book format is read yet: every book file counts as missing.
    opened = false;
    return opened;
}

void BookReader::lookup(const Board& board, BookLocation& location)
{
    location.index = -1;
}

Move BookReader::pick(const Board& board, const BookLocation& location, BookInfo& info)
{
    return NullMove;
}

OpeningBook::OpeningBook()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    reader.open(pathInProgramDir("book.bin").c_str());
}

OpeningBook::~OpeningBook() = default;

int OpeningBook::getBookMoves(const Board& board, Move moves[MaxBookMoves], int weights[MaxBookMoves])
{
    return 0;
}

Move OpeningBook::pickMove(const Board& board, BookInfo& info)
{
    info.clear();
    if (!reader.isOpen())
        return NullMove;
    BookLocation location{};
    reader.lookup(board, location);
    return reader.pick(board, location, info);
}

void OpeningBook::learnScore(const BookInfo& info, float value)
{
}

int learnBookResult(bool playedWhite, int result, int ratingDiff)
{
    return 0;
}
