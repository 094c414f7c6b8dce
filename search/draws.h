#pragma once
// Helpers of the search's draw tests.

class Board;

// Earlier occurrences of the position (2, 4, ... plies back, within the half-move counter and the
// key history), counting no further than `needed`.
int repetitionCount(const Board& b, int needed);

// Both sides hold at most king and two minor pieces' worth of material.
bool bothSidesAtMostTwoMinors(const Board& b);
