// Draw offers, take-backs, hints, the board editor, the "option" command and
// the help text.
#pragma once

#include <functional>
#include <string>

#include "board/board.h"

// Whether to accept the opponent's draw offer. Decides on its own copy of the
// board, so the command check may call it during a search.
bool accept_draw(const Board& board);

// Takes back the last half-move of the game (board, log and history); nothing
// when the game has no moves.
void takeBack(Board& board);

// Prints "Book move(s): ...", "Hint: ..." or nothing. Starts a short search of
// its own only when no search is running: the command check passes true.
void showHint(const Board& board, bool searchRunning);

// Source of edit lines: false at the end of input.
using LineSource = std::function<bool(std::string& line)>;
// The Winboard edit sequence up to "."; an unplayable result is refused with
// "tellusererror Illegal position" and the board kept.
void editBoard(const LineSource& next, Board& board);
// The same reading standard input.
void editBoardFromInput(Board& board);

// The text after "option ": key=value pairs.
void parseOptionCommand(const char* text);

void printHelp();
