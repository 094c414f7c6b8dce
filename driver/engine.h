// Engine driver and protocols: program entry, the UCI and Winboard commands, options file, log, games.
// This header: the engine's spine: the driver globals, start-up, the delayed start of the
// book and tablebase services, the main loop and the exit handler.
#pragma once

#include <cstdint>
#include <string>

#include "search/polling.h"

class Board;
class SearchController;
class OpeningBook;
class PositionLearning;

// The line being assembled from standard input; the search's input polling
// appends to it too.
extern char commandBuffer[CommandBufferSize];
extern int commandLength;

extern Board* gameBoard;                    // the board of the game (a local of the entry point)
extern SearchController* searchController;  // the one controller of the run
extern OpeningBook* openingBook;            // null until the delayed start (and when the book is off)
extern PositionLearning* positionLearning;  // null until the delayed start
extern int delayedInitCount;
extern std::string gamesFilePath;

// Protocol and mode flags. The first five are also read by the progress output.
extern int verboseOutput;
extern int uciMode;
extern int postOutput;
extern int traceMode;
extern int lastSearchScore;                 // 10000: none
extern int icsMode;
extern int easyMode;                        // 1: no pondering
extern int testInProgress;                  // an EPD test ran since the last "new"

// Time control of the next search. Clocks and fixed time in centiseconds,
// the increment in whole seconds.
extern int timeControlType;                 // 0 fixed depth, 1 clocks, 2 fixed time
extern int movesToGo;                       // -1: not given
extern int ownClock;
extern int opponentClock;
extern int timeIncrement;
extern int fixedTime;
extern int fixedDepth;
extern int timeTarget;                      // target of the current search
// The same clocks and increment in milliseconds, as UCI sends them (and the increment of an xboard
// "level", fractions of a second included); each counts only while it agrees with its global above
// (a clock set elsewhere in centiseconds is taken from there).
extern int64_t ownClockMs;
extern int64_t opponentClockMs;
extern int64_t timeIncrementMs;

// "stop" and "ponderhit" seen while a UCI ponder or infinite search ran.
extern int uciStopCount;
extern int uciPonderhitCount;

// Tick (milliseconds) at which the line now being run arrived; the search it
// starts counts its time from there.
int64_t commandArrivalTime();
void setCommandArrivalTime(int64_t ms);

// Adds one input byte to commandBuffer. True when a line is complete (it is
// then terminated in the buffer). A line that does not fit is dropped whole,
// with one warning, up to its newline.
bool appendInputByte(int byte);

// Saves the finished game (set by the game recorder; the Winboard words that
// end a game call it).
extern void (*saveGameHook)(Board& board);

// Tables, paths, history, log and bitbases: 1 on success, 0 when the
// bitbase files are missing (after the message).
int initGlobals(const char* programFile);
// Tablebases, book and position learning; run once (see delayedStart).
void delayedInit();
// Creates the book object when the book is switched on and none exists yet: at the delayed start,
// and when "OwnBook" turns the book on after it.
void openBookIfEnabled();
// The guarded delayed start every caller uses: runs delayedInit the first
// time and reports the tablebases it found.
void delayedStart();
void cleanupAtExit();

// The whole program: start-up, main loop, end. Returns the exit status.
int engineMain(int argc, char** argv);
