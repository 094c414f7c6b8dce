#pragma once
// Helpers of the search's draw tests.

class Board;

// Both sides hold at most king and two minor pieces' worth of material.
bool bothSidesAtMostTwoMinors(const Board& b);
