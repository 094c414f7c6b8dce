// Helpers of the learning tests that run through the driver: a game's move list and log made and
// freed as a game does, and the engine's move sent as a finished search sends it.
#pragma once

#include "board/board.h"
#include "driver/driversearch.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "search/statistics.h"
#include "tests/book/bookfixture.h"

inline void newGameObjects()
{
    gameMoves = new MoveArray;
    gameLog = new Log;
    gameLog->clear();
}

// Frees the move list and the log, and the ponder board a sent move leaves behind.
inline void freeGameObjects()
{
    delete gameLog;
    gameLog = nullptr;
    delete gameMoves;
    gameMoves = nullptr;
    delete ponderBoard;
    ponderBoard = nullptr;
}

// The engine's move `text` on board, from a search of one move to `depth` that scored `score` (no
// book move chosen).
inline void sendSearchedMove(Board& board, const char* text, int score, int depth)
{
    lastBookInfo.clear();
    Statistics stats;
    stats.clear();
    stats.displayScore = score;
    stats.score = score;
    stats.depth = depth;
    stats.moveCount = 1;
    sendMove(board, moveOn(board, text), stats);
}
