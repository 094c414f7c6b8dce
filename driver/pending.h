// Commands that arrive while a search runs, and the list of those kept for later.
#pragma once

#include <string>

class Board;
struct Statistics;

// The controller's command handler: acts on a line at once, or keeps it and
// (perhaps) asks the search to stop through *terminate.
void check_command(const char* line, int* terminate);

// The list keeps lines in arrival order and has no fixed size.
void addPending(const char* line);
// Lists a line to run after the search: an editor's line while a listed "edit"
// waits for its ".", else a command (an "edit" opens such a sequence).
void listForLater(const char* line);
// Whether a listed "edit" still waits for the "." that ends its lines.
bool editSequenceListed();
// Whether a "result" or "resign" has been listed: the game is over, and the
// move of the search it stopped must not be sent.
bool gameEndListed();
// Whether a "quit" or "end" has been listed: the run is ending, and no search
// may go on for long before the listed lines run.
bool runEnding();
// The controller's terminate test for that: non-zero once the run is ending.
int stopSearchWhenEnding(Statistics* stats);
int pendingCount();
std::string pendingAt(int i);     // copy of line i (0 = first); empty when out of range
// Removes and returns the first line (empty when none) as the line now being run: its arrival
// becomes the command arrival time.
std::string takeFirstPending();
void clearPending();
// The next line of an edit sequence that arrived during a search, listed
// behind its "edit"; false when the front of the list is none.
bool takeListedEditLine(std::string& line);

// Runs the lines listed at its start; false when one of them ended the program.
bool do_pending(Board& board);
// 0 all run, 1 stopped at a game-ending word, 2 stopped at a move (left first in the list).
int runPendingUntilMove(Board& board);
// 0, 1 when a "new" was run, 2 when it stopped at "quit" (not run).
int do_all_pending(Board& board);
