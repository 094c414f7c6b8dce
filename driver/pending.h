// Commands that arrive while a search runs, and the list of those kept for later.
#pragma once

#include <string>

class Board;

// The controller's command handler: acts on a line at once, or keeps it and
// (perhaps) asks the search to stop through *terminate.
void check_command(const char* line, int* terminate);

// The list keeps lines in arrival order and has no fixed size.
void addPending(const char* line);
int pendingCount();
std::string pendingAt(int i);     // copy of line i (0 = first); empty when out of range
std::string takeFirstPending();   // removes and returns the first line; empty when none
void clearPending();
// The next line of an edit sequence that arrived during a search, listed
// behind its "edit"; false when the front of the list is none.
bool takeListedEditLine(std::string& line);
// Whether a line equal to word is listed.
bool pendingHolds(const char* word);

// Runs the lines listed at its start; false when one of them ended the program.
bool do_pending(Board& board);
// 0 all run, 1 stopped at a game-ending word, 2 stopped at a move (left first in the list).
int runPendingUntilMove(Board& board);
// 0, 1 when a "new" was run, 2 when it stopped at "quit" (not run).
int do_all_pending(Board& board);
