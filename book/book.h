// The opening book: the driver's book object, the reader of the book file and the
// record of one chosen book move. Without a book file every query finds nothing.
#pragma once

#include <cstdint>

#include "board/types.h"

class Board;

// Where a position's entries lie in the book file.
struct BookLocation {
    int32_t page = 0;
    int16_t index = -1;  // -1: no book move
};

// The unpacked book entry of one chosen move; copied whole.
struct BookInfo {
    uint64_t hash;        // position hash code; 0: no book move held
    int32_t page;
    int16_t index;
    Move move;            // the chosen move
    int weight;
    int learnedScore;
    int candidateCount;   // number of candidate moves the move was chosen from

    BookInfo();
    void clear() { hash = 0; }
    bool isSet() const { return hash != 0; }
};

// Reader of the book file "book.bin".
class BookReader {
public:
    BookReader();
    ~BookReader();
    BookReader(const BookReader&) = delete;
    BookReader& operator=(const BookReader&) = delete;

    // Opens the book file; false when it cannot be opened.
    bool open(const char* path);
    bool isOpen() const { return opened; }

    // Fills the location of the position's entries; index -1 when there is none
    // or the position occurred before in the game. The caller zeroes `location`.
    void lookup(const Board& board, BookLocation& location);
    // The chosen book move, or NullMove; `info` is filled for a chosen move only.
    Move pick(const Board& board, const BookLocation& location, BookInfo& info);

private:
    bool opened = false;
};

class OpeningBook {
public:
    static constexpr int MaxBookMoves = 20;

    // Opens "book.bin" next to the program file.
    OpeningBook();
    ~OpeningBook();
    OpeningBook(const OpeningBook&) = delete;
    OpeningBook& operator=(const OpeningBook&) = delete;

    BookReader* getReader() { return &reader; }
    bool isOpen() const { return reader.isOpen(); }

    // The book moves of the position with their weights, highest weight first;
    // returns how many (at most MaxBookMoves), 0 without a book.
    int getBookMoves(const Board& board, Move moves[MaxBookMoves], int weights[MaxBookMoves]);
    // Clears info's hash, then looks the position up and picks a move; NullMove without a book.
    Move pickMove(const Board& board, BookInfo& info);
    // Adds a learned value (pawns) to the book entry of a logged book move.
    void learnScore(const BookInfo& info, float value);

private:
    BookReader reader;
};

// Result learning of a finished game from the game log's book moves.
// result: 1 White won, -1 Black won, 0 draw; ratingDiff: opponent minus engine.
int learnBookResult(bool playedWhite, int result, int ratingDiff);
