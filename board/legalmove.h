// The one way in for moves that come from outside the engine (protocol input, EPD solutions, the
// opening book, learning files): a text or a pair of squares becomes a move only when it matches a
// legal move of the position; otherwise the result is NullMove.
#pragma once

#include "board/board.h"
#include "board/movegen.h"

// The legal moves of the side to move in generation order (all promotions; evasions when in check).
int generateLegalMoves(Board& board, Move* out, int capacity = MaxMoves);

// The legal move with the same start, destination and promotion, or NullMove.
Move legalMove(Board& board, Move candidate);
bool isLegalMove(Board& board, Move m);

// From stored squares; promotion 0 or NoPieceType means none.
Move legalMoveFromSquares(Board& board, Square from, Square to, PieceType promotion);

// Coordinate form (e2e4, e7e8q, e1g1; the promotion letter in either case) or SAN (Nf3, exd6, e8=Q,
// O-O, 0-0-0, Ng1-f3), one token, leading and trailing white space allowed. A pawn reaching the last
// rank in coordinate form without a letter is no move unless the caller's protocol supplies
// defaultPromotion.
Move legalMoveFromText(Board& board, const char* text, PieceType defaultPromotion = NoPieceType);
