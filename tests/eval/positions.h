// Positions for the evaluation tests: FEN set-up, the colour-flipped mirror and a playout corpus.
#pragma once

#include <vector>

#include "board/board.h"

Board fromFen(const char* fen);
// Board flipped top to bottom with the colours, side to move, castling rights and en-passant square swapped.
Board flipped(const Board& board);
// A position kept small: the square contents and the state fields.
struct Position {
  int8 contents[64];
  int8 side, castleWhite, castleBlack, enPassant;
  Board board() const;
};
Position positionOf(const Board& board);
// Positions reached by seeded random playouts from the initial position and a few others.
const std::vector<Position>& playoutCorpus();
// Endings with men dropped on random squares (pawn races, mating material, wing majorities).
const std::vector<Position>& randomEndings();
// Loads the KPK bitbase files once (the tests run beside them).
bool bitbasesLoaded();
Square sqr(const char* name);
