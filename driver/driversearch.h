// One move of the engine: the search for it, its announcement, the game end,
// and the opponent's moves on the game board.
#pragma once

#include "board/board.h"
#include "book/book.h"
#include "search/statistics.h"
#include "search/timecontrol.h"

class SearchController;

constexpr int LastMoveSanSize = 16;

extern Move lastMove;                  // the last move played on the game board (either side)
extern char lastMoveSan[LastMoveSanSize];
extern Statistics searchStats;         // game and analysis searches
extern Statistics lastSearchStats;     // copy of the last finished search
extern BookInfo lastBookInfo;          // book move last chosen; hash 0 = none
extern Board* ponderBoard;             // copy of the game board after the engine's last move

// The engine's move for the position: book first, else a search; NullMove when there is none.
Move search(SearchController* controller, Board& board, Statistics& stats);
// Plays the engine's move on the board, logs, learns, announces it and decides the game end.
void sendMove(Board& board, Move move, Statistics& stats);
// Plays the opponent's move (already known to be legal).
void execute_move(Board& board, Move move);
// A move from protocol text: SAN, castling words or squares; only legal moves, else NullMove.
Move textToMove(Board& board, const char* text);
// The move as the interface wants it: coordinates (UCI) or Winboard squares/castling words.
// buffer holds at least 8 characters.
void moveToProtocolText(const Board& board, Move move, char* buffer, int uci);
// Extra time a timed search may take when it needs it, in centiseconds.
int calcXtraTime();
// The time of a timed search from the clocks and the time control, for the protocol in use, in
// milliseconds; sets timeTarget (centiseconds). Fixed time per move is fixedTime.
MoveTime clockMoveTime(bool uci);
