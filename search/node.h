#pragma once
// Small pieces of the node search that are worth testing on their own.

#include "board/board.h"

// Whether a move gives check, decided before it is made: 1 checks, 0 does not, 2 unknown (castling,
// promotions and some en-passant captures; settled after the move).
int givesCheckPretest(const Board& b, Move m);

// A fifty-move draw at this position: the half-move counter has reached 100 and the side to move is
// not checkmated (a mate on the hundredth half-move stands). The board's check state must be known
// or computable by Board::checkStatus.
bool fiftyMoveDraw(Board& b);


// A move read from a table or cache that is fit to be made on this board.
bool playableStoredMove(const Board& b, Move m);

// A move read from a table or a line that is legal on this board (made and unmade to see).
bool legalStoredMove(Board& b, Move m);
