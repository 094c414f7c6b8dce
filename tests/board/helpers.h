// Test helpers: square names, a naive legal move generator and field-by-field board checks.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"

Square sq(const char* name);  // "e4" -> square number
Board boardFromFen(const char* fen);  // fails the test when the FEN is rejected

// Every legal move of the side to move, built square by square from the attack tables and
// filtered by making the move and testing the mover's king.
std::vector<Move> naiveLegalMoves(Board& board);
// All pseudo-legal moves (before the legality filter).
std::vector<Move> naivePseudoMoves(const Board& board);

// Differences between two boards' fields (empty when equal); the key history is compared by content.
std::string boardDifferences(const Board& a, const Board& b, bool withHistory = true);
// Differences between the board and a full recompute of its derived state.
std::string derivedStateDifferences(const Board& board);

Move findMove(Board& board, const char* from, const char* to, PieceType promotion = NoPieceType);

extern const std::vector<const char*> sampleFens;
