// Thinking on the opponent's time, the reply cycle of Winboard play and
// analyze mode.
#pragma once

#include "board/board.h"
#include "search/statistics.h"

class SearchController;

extern Move predictedReply;        // guessed reply the current/last ponder search started on
extern Move ponderResult;          // best move of the last ponder search, or NullMove
extern Statistics ponderStats;
extern int pondering;              // non-zero while a ponder search runs
extern unsigned char ponderHit;    // the guess was played (or UCI "ponderhit") during the ponder search

// Searches on the opponent's time. Winboard (uci 0): plays `predicted` on the
// ponder board after `engineMove` and searches there; UCI: searches `board`
// as it stands (the GUI has already played the guess).
void ponder(Board& board, Move engineMove, Move predicted, int uci);

// After the opponent's move m has been played: the engine's reply and the
// pondering that follows, until a command ends the cycle. A different move
// taken from the pending list starts the next round of the same loop.
void replyCycle(Board& board, Move m);

Move analysisSearch(SearchController* controller, Board& board, Statistics& stats);
void analysisLoop(Board& board);

// The history record of a ponder guess is marked here, not in the record.
// True when the last record of the game history is the guess.
bool historyEndsWithPonderGuess();
// Removes the last history record when it is the guess (the real move is
// about to be recorded, or the ponder search is over).
void removePonderGuess();
// Forgets the mark (the history was emptied).
void forgetPonderGuess();
