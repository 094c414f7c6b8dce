// Moves and scores as text: SAN (reading and writing), coordinate form, the e2-e4 image, and
// square and piece letters. Readers return NullMove on failure and print nothing.
#pragma once

#include <iosfwd>

#include "board/board.h"

Square squareFromText(const char* text);  // first two characters; InvalidSquare when not a square
char fileChar(Square sq);
char rankChar(Square sq);
char pieceTypeChar(PieceType type);        // "?PNBRQK?"
PieceType pieceTypeFromChar(char c);       // NoPieceType for anything not in "?PNBRQK?"

// Builds a move from its squares and the board. Never yields a move that would corrupt the board
// (an empty or enemy start square, an own man taken, a pawn reaching the last rank without N, B, R
// or Q, a sideways pawn step onto an empty square that is not en passant, a two-square king move
// that is not a possible castling); it does not test whether the king is left in check.
// For moves from outside use legalmove.h.
Move createMove(const Board& board, Square from, Square to, PieceType promotion);

// "O-O" / "O-O-O" (exact) for side, checking rights and squares; otherwise "e2e4", "e2-e4",
// "e2xd3", "e7e8=Q".
Move castleOrSquaresToMove(Board& board, const char* text, Color side);

// Standard algebraic notation with its long and castling forms; side is the side to move.
Move sanToMove(Board& board, Color side, const char* text);

bool isMoveText(Board& board, const char* text);

// At most 8 characters with the terminator; the board is the position before the move and is
// left as it was.
void moveToSan(Board& board, const Move& m, char* out);

void printMove(const Move& m, std::ostream& out);   // e2-e4, e5xd6, e7-e8=Q, (null)
void moveToCoordinates(const Move& m, char* out);   // e2e4, e7e8q, e1g1; "0000" for NullMove
void scoreToText(int score, char* out);             // " +1.00", "+Mate3"; out holds 16 characters
