// Draws recognised without a search: repetition, insufficient material and known drawn endings.
#pragma once

#include "board/board.h"

// Third occurrence of the position, insufficient material or a known drawn ending.
bool isStaticDraw(const Board& board);

// Neither side can mate: no pawns, at most one minor piece each, and not a lone knight each
// or a knight against a bishop or bishops on opposite colours.
bool materialDraw(const Board& board);

// Drawn endings by knowledge; only positions where both sides have at most two minor pieces
// (value 2384) are considered.
bool endgameDraw(const Board& board);

// K+B+P against a bare king with a rook pawn whose promotion corner the bishop cannot cover,
// and the defending king already at that corner. The two are mirror images.
bool whiteWrongBishopDraw(const Board& board);
bool blackWrongBishopDraw(const Board& board);
