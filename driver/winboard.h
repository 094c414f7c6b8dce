// The Winboard/xboard words of the command processor and the opponent's move.
#pragma once

#include <string>

#include "board/board.h"

// Game and protocol state of the Winboard side (all 0 / empty at start).
extern int forceMode;            // record the opponent's moves, do not reply
extern int gameEnded;            // moves are ignored (outside force mode) until the game is reopened
extern int analyzeMode;
extern unsigned char computerPlaysWhite;  // the engine's colour: the side it last searched for, or "white"/"black" since
extern int opponentIsComputer;
extern int levelMoves;           // moves per time control
extern int levelMinutes;         // base time in minutes
extern int levelSeconds;         // and seconds beyond them ("level 0 0:30 0")
extern int ownRating;
extern int opponentRating;
extern int protoverCount;        // non-zero: the engine answers with "move ..."
extern std::string opponentName;
extern std::string siteName;
constexpr int SetboardFenSize = 128;
extern char setboardFen[SetboardFenSize];   // FEN of the last "setboard", for the game record

// Whether a text has the shape of a move (coordinates or castling) or reads as
// SAN for the side to move. Works on its own copy of the board.
bool isMove(const Board& board, const char* text);

// Handlers of the command processor. `line` is the whole command line; each
// handler reads its own argument text. The ones marked [search] may also be
// called from the command check while a search runs.
void winboardNew(const char* line, Board& board);
void winboardProtover(const char* line, Board& board);
void winboardComputer(const char* line, Board& board);   // [search]
void winboardPing(const char* line, Board& board);       // [search]
void winboardIcs(const char* line, Board& board);
void winboardHint(const char* line, Board& board);       // not during a search: showHint(board, true) there
void winboardBk(const char* line, Board& board);
void winboardLevel(const char* line, Board& board);      // [search]
void winboardSt(const char* line, Board& board);         // [search]
void winboardSd(const char* line, Board& board);         // [search]
void winboardTime(const char* line, Board& board);       // [search]
void winboardOtim(const char* line, Board& board);       // [search]
void winboardPost(const char* line, Board& board);       // [search]
void winboardNopost(const char* line, Board& board);     // [search]
void winboardResult(const char* line, Board& board);
void winboardRemove(const char* line, Board& board);
void winboardUndo(const char* line, Board& board);
void winboardResign(const char* line, Board& board);
void winboardDraw(const char* line, Board& board);       // [search]
void winboardSetboard(const char* line, Board& board);
void winboardEdit(const char* line, Board& board);
void winboardAnalyze(const char* line, Board& board);
void winboardExit(const char* line, Board& board);
void winboardGo(const char* line, Board& board);
void winboardEasy(const char* line, Board& board);       // [search]
void winboardHard(const char* line, Board& board);       // [search]
void winboardWhite(const char* line, Board& board);
void winboardBlack(const char* line, Board& board);
void winboardName(const char* line, Board& board);       // [search]
void winboardForce(const char* line, Board& board);      // [search]
void winboardRating(const char* line, Board& board);     // [search]
void winboardOption(const char* line, Board& board);     // [search]
// A line that is no command: the opponent's move, then the engine's reply
// cycle (reply, ponder, next move ...) until it ends.
void winboardMove(const char* line, Board& board);
// The opponent's move from a line ("usermove", a move number in front, SAN or
// coordinates): echoed and played, or answered "Illegal move: ..." when it is
// none of the position. The move played, or NullMove.
Move takeOpponentMove(const char* line, Board& board);

// Sets up a position from FEN text and begins a new game record (history, log,
// game end, last move). False (board unchanged, "tellusererror Illegal
// position" printed) when the text is too long or the position not legal.
bool setUpPosition(const char* fen, Board& board);
// Whether a hand-made position can be played: one king per side, no pawn on the
// first or last rank, the side not to move not in check, at most 16 men and
// 8 pawns per side.
bool positionIsPlayable(const Board& board);
// Empties the game record (history, log, game end, last move, ponder guess) for
// a game that starts from the position now on the board.
void beginNewGameRecord();
// FEN text of a position (for the record of a game from an edited position).
std::string positionToFen(const Board& board);
