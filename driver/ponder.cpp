// Pondering, the Winboard reply cycle and analyze mode.
#include "driver/ponder.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "board/legalmove.h"
#include "board/notation.h"
#include "book/book.h"
#include "driver/commands.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/output.h"
#include "driver/pending.h"
#include "driver/winboard.h"
#include "search/controller.h"
#include "search/output.h"

Move predictedReply = NullMove;
Move ponderResult = NullMove;
Statistics ponderStats;
int pondering = 0;
unsigned char ponderHit = 0;

namespace {

// Where the guess sits in the game history (-1: none) and which move it is.
int guessIndex = -1;
Move guessMove = NullMove;

std::string moveImage(Move m) {
    std::ostringstream out;
    printMove(m, out);
    return out.str();
}

// Same start, destination, moving piece and promotion.
bool sameMoveBody(Move a, Move b) {
    return a.from() == b.from() && a.to() == b.to() && a.piece() == b.piece() && a.promotion() == b.promotion();
}

// The listed lines that may run before the reply is sent: up to a game-ending
// word (1), a move (2), a "ping" (3: its "pong" must follow the move) or the end (0).
int runListedBeforeReply(Board& board) {
    while (pendingCount() > 0) {
        const std::string line = pendingAt(0);
        const char* l = line.c_str();
        if (line.compare(0, 6, "result") == 0 || line.compare(0, 3, "new") == 0 ||
            line.compare(0, 4, "quit") == 0 || line.compare(0, 6, "resign") == 0 || line == "end") {
            if (traceMode) writeLine("(debug) game end signal in pending stack");
            return 1;
        }
        if (line.compare(0, 8, "usermove") == 0 || isMove(board, l)) {
            if (traceMode) writeLine("(debug) move in pending stack");
            return 2;
        }
        if (line.compare(0, 4, "ping") == 0) return 3;
        takeFirstPending();
        do_command(line.c_str(), board);
    }
    return 0;
}

}  // namespace

bool historyEndsWithPonderGuess() {
    return guessIndex >= 0 && gameMoves && gameMoves->count() == guessIndex + 1 &&
           (*gameMoves)[guessIndex].move == guessMove;
}

void removePonderGuess() {
    if (historyEndsWithPonderGuess()) gameMoves->removeLast();
    guessIndex = -1;
}

void forgetPonderGuess() { guessIndex = -1; }

void ponder(Board& board, Move engineMove, Move predicted, int uci) {
    ponderHit = 0;
    ponderResult = NullMove;
    ponderStats.clear();
    if (traceMode) writeLinef("(debug) predicted reply = %s", moveImage(predicted).c_str());
    if (!uci) {
        // The guess must be a legal reply in the position after the engine's move.
        Move guess = NullMove;
        if (!engineMove.isNull() && !predicted.isNull() && ponderBoard && ponderBoard->hashCode() == board.hashCode())
            guess = legalMove(*ponderBoard, predicted);
        if (guess.isNull()) {
            if (traceMode) writeLine("(debug) out of ponder()");
            return;
        }
        predictedReply = guess;
        BoardState state;
        ponderBoard->saveState(state);
        ponderBoard->doMove(guess);
        gameMoves->addMove(*ponderBoard, state, guess, "");
        guessIndex = gameMoves->count() - 1;
        guessMove = (*gameMoves)[guessIndex].move;
    }

    // The book is asked for the engine's reply in the position the ponder search would search: the
    // one after the predicted move (in UCI the GUI has played it already).
    const Board& position = uci ? board : *ponderBoard;
    lastBookInfo.clear();
    Move bookMove = NullMove;
    if (options.book.book_enabled && openingBook) bookMove = openingBook->pickMove(position, lastBookInfo);

    if (bookMove.isNull()) {
        ++pondering;
        if (traceMode) writeLine("(debug) starting to ponder");
        const int verbosity = traceMode ? 3 : 0;
        if (timeControlType == 0)
            ponderResult = searchController->findBestMove(position, 0, 0, 0, fixedDepth, 1, uci, &ponderStats, verbosity);
        else
            ponderResult = searchController->findBestMove(position, 2, 99999, 0, 99, 1, uci, &ponderStats, verbosity);
        --pondering;
        if (traceMode) {
            writeLine("(debug) done pondering");
            writeLinef("(debug) ponder move = %s", moveImage(ponderResult).c_str());
        }
    } else if (uci) {
        // UCI wants a "bestmove" for every "go": the book move is the answer.
        ponderResult = bookMove;
    }

    if (!uci) removePonderGuess();
    if (traceMode) writeLine("(debug) out of ponder()");
}

void replyCycle(Board& board, Move m) {
    for (;;) {
        if (analyzeMode) {
            analysisLoop(board);
            if (forceMode || analyzeMode) return;
        }
        if (forceMode) return;

        Move r;
        if (sameMoveBody(m, predictedReply) && !ponderResult.isNull() && isLegalMove(board, ponderResult)) {
            if (traceMode) {
                writeLine("(debug) pondering complete already");
                writeLinef("(debug) sending ponder move %s", moveImage(ponderResult).c_str());
            }
            r = ponderResult;
            searchStats = ponderStats;
            gameEnded |= searchStats.gameEnd;
            if (traceMode) writeLinef("(debug) game_end = %d", gameEnded);
            ponderResult = NullMove;
            predictedReply = NullMove;
        } else {
            ponderResult = NullMove;
            predictedReply = NullMove;
            r = search(searchController, board, searchStats);
            gameEnded |= searchStats.gameEnd;
            if (traceMode) {
                writeLinef("(debug) state = %d", int(searchStats.state));
                writeLinef("(debug) game_end = %d", gameEnded);
            }
        }
        const uint64_t searchedPosition = board.hashCode();

        if (runListedBeforeReply(board) == 1) {
            gameEnded = 1;
            return;
        }
        if (forceMode) return;
        // A listed command run just now may have changed the position the reply was found for.
        if (board.hashCode() != searchedPosition || (!r.isNull() && !isLegalMove(board, r))) return;
        sendMove(board, r, searchStats);
        if (forceMode) return;

        bool nextMove = false;
        while (!analyzeMode && !gameEnded && !easyMode && timeTarget >= 100) {
            ponderHit = 0;
            const int listed = runPendingUntilMove(board);
            if (listed == 1) return;
            if (listed == 0) {
                ponder(board, r, searchStats.pv[1], 0);
                // After a ponder hit a listed "ping" waits for the reply below.
                if (runListedBeforeReply(board) == 1) return;
            }
            if (ponderHit && !ponderResult.isNull() && !gameEnded && !forceMode && !analyzeMode &&
                isLegalMove(board, ponderResult)) {
                if (traceMode) writeLine("(debug) sending ponder move");
                searchStats = ponderStats;
                sendMove(board, ponderResult, searchStats);
                postSearchOutput(&searchStats, searchController);
                r = ponderResult;
                ponderResult = NullMove;
                predictedReply = NullMove;
                if (forceMode || analyzeMode || gameEnded || easyMode) return;
                continue;
            }
            if (pendingCount() == 0) return;
            if (runPendingUntilMove(board) != 2) return;
            if (traceMode) writeLine("(debug) ponder failed, move in stack");
            ponderResult = NullMove;
            const std::string line = takeFirstPending();
            m = takeOpponentMove(line.c_str(), board);
            if (m.isNull()) return;
            nextMove = true;
            break;
        }
        if (!nextMove) return;
    }
}

namespace {

// Notes whether the command check asked the analysis search to stop.
CommandHandler analysisInnerHandler = nullptr;
int analysisStopRequested = 0;

void analysisCommandHandler(const char* line, int* terminate) {
    if (analysisInnerHandler) analysisInnerHandler(line, terminate);
    if (*terminate) analysisStopRequested = 1;
}

}  // namespace

Move analysisSearch(SearchController* controller, Board& board, Statistics& stats) {
    lastSearchStats.clear();
    lastSearchScore = 10000;
    stats.clear();
    if (traceMode) writeLine("(debug) entering analysis search");
    analysisStopRequested = 0;
    analysisInnerHandler = controller->commandHandler;
    controller->registerCommandHandler(analysisCommandHandler);
    const Move m = controller->findBestMove(board, 2, 999999, 0, 9999, 0, uciMode, &stats, 2);
    controller->registerCommandHandler(analysisInnerHandler);
    if (traceMode) writeLinef("(debug) search done : move = %s", moveImage(m).c_str());
    lastSearchStats = stats;
    postSearchOutput(&stats, controller);
    return m;
}

void analysisLoop(Board& board) {
    while (analyzeMode) {
        const Move m = analysisSearch(searchController, board, searchStats);
        const bool stoppedByCommand = analysisStopRequested != 0;
        if (runPendingUntilMove(board) != 0) {
            if (traceMode) writeLine("(debug) exiting analysis loop");
            return;
        }
        if (do_all_pending(board) == 2) return;
        if (!m.isNull() && !gameEnded && analyzeMode) {
            if (traceMode) writeLinef("(debug) analyze result: %s", moveImage(m).c_str());
            postSearchOutput(&searchStats, searchController);
            if (std::abs(int(searchStats.score)) >= 9800) return;
            // A search that ended by itself (a single move, a drawn position, the depth
            // limit) would end the same way again: wait for the next command instead.
            if (!stoppedByCommand) return;
            continue;
        }
        if (traceMode) writeLine("(debug) no move returned from analyze");
        return;
    }
}
