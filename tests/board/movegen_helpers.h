#pragma once

#include <string>
#include <vector>

#include "board/board.h"
#include "board/movegen.h"

// A board set up from FEN (tables filled first); the test fails when the text does not parse.
Board boardFromFen(const char* fen);
void ensureTables();

// Moves of the root list: evasions in check, else captures then quiet moves, at the given ply.
std::vector<Move> generated(Board& b, int ply = 0);
std::vector<Move> captures(Board& b, int ply = 0);
std::vector<Move> quiets(Board& b);
std::vector<Move> evasions(Board& b);

// "e2e4"-style texts of a list, for compact comparisons.
std::string coords(const std::vector<Move>& moves);
std::string coords(Move m);

// Published perft positions.
extern const char* const StartFen;
extern const char* const KiwipeteFen;
extern const char* const EndgameFen;
extern const char* const PromotionsFen;
extern const char* const TalkchessFen;
extern const char* const MiddlegameFen;
