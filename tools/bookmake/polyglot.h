// Books in the Polyglot format: the position key, the 16-byte entries (big-endian, sorted by key),
// their moves on this engine's board, and the conversion into a book of this engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "tools/bookmake/bookwriter.h"

extern const uint64_t polyglotRandom[781];

struct PolyglotEntry {
    uint64_t key = 0;
    uint16_t move = 0;
    uint16_t weight = 0;
    uint32_t learn = 0;
};

// The Polyglot key of the position.
uint64_t polyglotKey(const Board& board);

// Reads a Polyglot book; its entries sorted by key (a file that is not sorted is sorted here).
// False with the reason when the file cannot be read; a trailing part of less than 16 bytes is
// reported in `warning` and left out.
bool readPolyglotBook(const std::string& path, std::vector<PolyglotEntry>& entries, std::string& error,
                      std::string& warning);

// The legal move that a Polyglot move code stands for on the board (castling is written as the
// king taking its own rook); NullMove when there is none.
Move polyglotMove(Board& board, uint16_t code);

struct PolyglotConversion {
    int maxPly = 0;          // 0: no limit
    size_t positions = 0;    // positions written
    size_t moves = 0;        // entries written
    size_t skipped = 0;      // Polyglot moves that are not legal where they stand
};

// Walks from the initial position through the book's moves and adds one entry per Polyglot
// move: count = the Polyglot weight, recommendation field 10 (0 for a weight of 0), score 0.
void convertPolyglot(const std::vector<PolyglotEntry>& entries, BookWriter& writer, PolyglotConversion& run);
