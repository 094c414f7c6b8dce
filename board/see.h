// Static exchange evaluation: the material a capture wins or loses when both sides keep
// recapturing on its square with their least valuable man.
#pragma once

#include "board/board.h"

// Exchange value of the move for the side making it, in score units; the board is not changed.
int see(const Board& board, const Move& m);

// When from and target share a line, adds to set the first man beyond from (seen from target) if it
// is a slider of side that moves along that line.
void addXrayAttackers(const Board& board, Bitboard& set, Square from, Square target, Color side);
