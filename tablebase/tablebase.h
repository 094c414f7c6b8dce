// Endgame tablebases: the start of the tables and the probe of a position.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "tablebase/descriptors.h"

class Board;

// Largest number of men (kings included) among the tablebases found; 0 when none.
// Set by the driver from initTablebases, read by the search.
extern int tablebaseMen;

// Registers the tablebase files in the directories of `paths` (separated by ',' or ';')
// with a block cache of cacheSize * 1,024 bytes; returns the largest number of men found.
int initTablebases(const char* paths, int cacheSize);

// 1 when a tablebase holds the position, with its score for the side to move
// (mate distances counted from the root, `ply` included); else 0 and `score` unchanged.
// Positions outside the tables' domain (kings touching, a pawn on the first or last rank, the side
// not to move in check, an en passant square no capture fits) give 0 without any read.
int probeTablebase(const Board& board, int& score, int ply);

// The men of one type (pawn 1 .. queen 5) of a Bitboard into the type's three slots of the list,
// lowest board square first, in tablebase numbering; count is the number of men (at most three
// are written).
void tbFillSquares(int& count, SquareList& list, int type, Bitboard men);

// A table value as a score for the side to move, the mate distance counted from the root: the
// score a search would find, the side mated at ply p scoring p - 10000. A win in n moves mates at
// ply + 2n - 1, so a win in one at the root is 9999 as a searched mate in one is; one ply less
// would make a search through the tables announce a loss one move longer than it is.
constexpr int tbScore(std::int32_t value, int ply) {
  if (value > 0) return 2 * value - ply - 55533;
  if (value < 0) return 2 * value + ply + 55532;
  return 0;
}
