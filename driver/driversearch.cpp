// One move of the engine: book or search, the announcement, learning from the
// game log, the game end; and the opponent's moves on the game board.
#include "driver/driversearch.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "board/legalmove.h"
#include "board/notation.h"
#include "book/book.h"
#include "book/learning.h"
#include "driver/clocklag.h"
#include "driver/engine.h"
#include "driver/epd.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/output.h"
#include "driver/ponder.h"
#include "driver/winboard.h"
#include "eval/draw.h"
#include "search/controller.h"
#include "search/output.h"
#include "search/timecontrol.h"
#include "search/tt.h"

Move lastMove = NullMove;
char lastMoveSan[LastMoveSanSize] = {};
Statistics searchStats;
Statistics lastSearchStats;
BookInfo lastBookInfo;
// Owned here: sendMove deletes the old board and allocates a copy of the position after each
// engine move.
Board* ponderBoard = nullptr;

namespace {

std::string moveText(const Move& m)
{
    std::ostringstream out;
    printMove(m, out);
    return out.str();
}

// A UCI interface reads every line of standard output as protocol: its warnings
// only with tracing on. xboard shows them to the user.
void debugWarning(const char* text)
{
    if (!uciMode || traceMode)
        writeLine(text);
}

void printBookLine(Board& board, Move chosen)
{
    // On a chess server a kibitz reaches the players too, while a whisper goes to observers only.
    const char* prefix = uciMode ? "info string book moves: ("
                                 : (opponentIsComputer ? "kibitz book moves: (" : "whisper book moves: (");
    std::string line = prefix;
    Move moves[OpeningBook::MaxBookMoves];
    int weights[OpeningBook::MaxBookMoves];
    int n = 0;
    if (options.book.book_enabled && openingBook)
        n = openingBook->getBookMoves(board, moves, weights);
    // Bounded by the array size as well, in case the book reports more moves than fit. Each is
    // listed with its weight, as in "e4 50, d4 40".
    for (int i = 0; i < n && i < OpeningBook::MaxBookMoves; ++i) {
        char san[16];
        moveToSan(board, moves[i], san);
        if (i > 0)
            line += ", ";
        line += san;
        line += ' ';
        line += std::to_string(weights[i]);
    }
    char san[16];
    moveToSan(board, chosen, san);
    line += "), choosing ";
    line += san;
    writeLine(line.c_str());
}

// Position learning: a score that moved much since the engine's previous
// moves is remembered for the position.
void learnPosition(Board& board, int repetitions)
{
    if (!options.learning.position_learning || !positionLearning)
        return;
    // Held to the end of the function, so the entries read by index all belong to the same state
    // of the log.
    LockGuard<RecursiveLock> guard(gameLog->mutex());
    const int n = gameLog->current();
    // Half-moves alternate, so the engine's moves are two entries apart: n - 1 was just logged by
    // sendMove and n - 3 is the one before. Fewer than three entries leave nothing to compare.
    if (n < 3)
        return;
    const Log_Entry e = gameLog->entry(n - 1);
    const Log_Entry before2 = gameLog->entry(n - 3);
    // A book move has no searched score, so a difference from it would mean nothing.
    if (e.bookInfo()->isSet() || before2.bookInfo()->isSet())
        return;
    const int s = e.score;
    const int d = e.depth;
    const int f = std::abs(s - before2.score);
    // The jump from two engine moves ago catches a slow drift; it stays 0 when that move is absent
    // or came from the book.
    int g = 0;
    if (n >= 5) {
        const Log_Entry before4 = gameLog->entry(n - 5);
        if (!before4.bookInfo()->isSet())
            g = std::abs(s - before4.score);
    }
    // The options reader holds the threshold in engine units already.
    const int t = options.learning.position_learning_threshold;
    // Either jump is enough, within the first 60 half-moves. With a threshold of 60, scores of 10,
    // 15 and now 90 give f = 75 and g = 80, so the position is stored.
    if (d > options.learning.position_learning_minDepth && n <= 60 && (f > t || g > t)) {
        // The move is not yet made on the board, so the key names the position it was chosen in.
        // The temporary hash entry puts score and flags into the form the learning entry takes
        // over.
        const HashEntry hashed(repetitionHashKey(board, repetitions), d * 12, 0, ExactBound,
                               board.checkStatus() == InCheck ? 1 : 0, s, 1, e.getMove());
        PositionLearnEntry entry;
        entry.key = hashed.getKey();
        entry.score = hashed.score();
        entry.depth = d * 12;
        entry.flags = hashed.flags;
        entry.move = e.getMove();
        positionLearning->store(board, entry);
        char score[16];
        scoreToText(s, score);
        char text[96];
        std::snprintf(text, sizeof text, "learning position, score = %s depth = %d\n", score, d);
        gameLog->write(text);
    }
}

// Score learning: the score found a few moves out of book goes back into
// the book entries that led there.
void learnScores()
{
    if (!options.learning.score_learning || !openingBook)
        return;
    LockGuard<RecursiveLock> guard(gameLog->mutex());
    const int n = gameLog->current();
    if (n < 1)
        return;
    const Log_Entry e = gameLog->entry(n - 1);
    int counter = options.learning.score_learning_horizon;
    int start = -1;
    // Steps back over the engine's own moves and needs exactly the horizon's number of searched
    // moves before the first book move. With a horizon of 3, entries n - 1, n - 3 and n - 5 must
    // be searched and n - 7 from the book. A book move met sooner or later leaves start at -1, so
    // one game does not learn the same thing after every move.
    for (int i = n - 1; i >= 0 && counter >= 0; i -= 2) {
        if (gameLog->entry(i).bookInfo()->isSet()) {
            if (counter == 0)
                start = i;
            break;
        }
        --counter;
    }
    if (start < 0)
        return;
    // A shallow search or a score close to zero says too little about the opening to change the
    // book.
    if (e.depth < options.learning.score_learning_minDepth ||
        std::abs(e.score) < options.learning.score_learning_threshold)
        return;
    gameLog->write("learning\n");
    // 64 score units make 1.0, so a score of -96 becomes -1.5.
    float value = float(e.score) / 64.0f;
    // The latest book move takes the full value; each earlier one shares the blame among its
    // candidates. From -1.5, an earlier move with three candidates gets -0.5, and one before it
    // with a single candidate also gets -0.5.
    bool first = true;
    for (int i = start; i >= 0; i -= 2) {
        Log_Entry entry = gameLog->entry(i);
        if (!entry.bookInfo()->isSet())
            continue;
        // A count of 0 (a record not filled by a choice) counts as one candidate.
        if (!first && entry.bookInfo()->candidateCount() > 1)
            value /= float(entry.bookInfo()->candidateCount());
        first = false;
        openingBook->learnScore(*entry.bookInfo(), value);
    }
}

void kibitzSearchLine(const Statistics& s)
{
    const int64_t elapsed = s.elapsed;
    char score[16];
    scoreToText(s.displayScore, score);
    char line[512];
    // Elapsed time is in centiseconds: 1234 prints as "12.34s". len marks the end of the text so
    // far, where the next part is appended.
    int len = std::snprintf(line, sizeof line, "%ld.%02lds %s d:%u", long(elapsed / 100), long(elapsed % 100), score,
                            unsigned(s.depth.load()));
    // A search too short to measure gives no meaningful speed.
    if (elapsed > 0) {
        char nps[128];
        npsToText(s, nps);
        len += std::snprintf(line + len, sizeof line - len, " nps:%s", nps);
    }
    if (s.tbHits != 0)
        len += std::snprintf(line + len, sizeof line - len, " egtb:%ld/%ld", long(s.tbHits.load()),
                             long(s.tbProbes.load()));
    // Thread use is worth showing only with several threads; the test on polls also prevents a
    // division by zero.
    if (s.polls != 0 && options.search.ncpus > 1)
        std::snprintf(line + len, sizeof line - len, " cpu:%3.0f%%",
                      100.0 * double(s.threadUsage.load()) / double(s.polls.load()));
    const char* who = opponentIsComputer ? "kibitz " : "whisper ";
    writeLinef("%s%s", who, line);
    // The first move is the engine's own, so the prediction starts after the first blank: "Nf3 Nc6
    // Bb5" announces "Nc6 Bb5". A line of one move predicts nothing.
    const char* blank = std::strchr(s.pvText, ' ');
    if (s.pvText[0] && !gameEnded && blank && blank[1])
        writeLinef("%spredicting: %s", who, blank + 1);
}

void setResult(const char* stored, const char* printed, bool ends)
{
    // The log and the GUI can get different wordings; a null text leaves out that half.
    if (stored)
        gameLog->setResult(stored);
    if (printed)
        writeLine(printed);
    if (ends)
        gameEnded = 1;
}

// The Winboard game end after the engine's move, first case that applies.
void decideGameEnd(Board& board, bool engineWhite, Statistics& s)
{
    // The move is already on the board, so the winner is told by engineWhite, taken before it was
    // made, and not by the side to move.
    if (lastSearchStats.score >= 9999) {
        if (traceMode)
            writeLine("(debug) last_score = mate");
        if (engineWhite)
            setResult("1-0", "1-0 {White mates}", true);
        else
            setResult("0-1", "0-1 {Black mates}", true);
    } else if (lastSearchStats.state == CheckmateState) {
        if (traceMode)
            writeLine("(debug) state = Checkmate");
        // The results are the reverse of the branch above: here the engine's own side is the one
        // checkmated.
        if (engineWhite)
            setResult("0-1", "0-1 {Black mates}", true);
        else
            setResult("1-0", "1-0 {White mates}", true);
    } else if (lastSearchStats.state == StalemateState) {
        setResult("1/2-1/2 {stalemate}", "1/2-1/2 {Stalemate}", true);
    } else if (board.halfMoveCounter >= 100) {
        if (traceMode)
            writeLine("(debug) 50 move draw");
        // The counter runs in half-moves, so 100 of them are 50 moves by each side.
        setResult("1/2-1/2 {50 move draw}", "1/2-1/2 {50 move rule}", true);
    } else if (materialDraw(board)) {
        if (traceMode)
            writeLine("(debug) material draw");
        setResult("1/2-1/2 {insufficient material}", "1/2-1/2 {Insufficient material}", true);
    } else if (board.repetitionCount() >= 2) {
        // Two earlier occurrences and the present one make the threefold repetition.
        setResult("1/2-1/2 {repetition}", "1/2-1/2 {Repetition}", true);
    } else if (s.state == DrawState) {
        if (traceMode)
            writeLine("(debug) opponent didn't claim repetition?");
        // Only prints the claim: no result is stored in the log and gameEnded is left alone.
        writeLine("1/2-1/2 {Repetition}");
    } else if (s.state == ResignState) {
        // With no increment and under 20 seconds on the opponent's clock, the resignation is
        // withdrawn and the game goes on, as the opponent may run out of time.
        if (timeIncrement == 0 && opponentClock < 2000) {
            gameEnded = 0;
            s.gameEnd = 0;
        } else if (engineWhite) {
            // The side that searched resigns: after "go" in force mode no "white"/"black" need have come.
            setResult("0-1 {White resigns}", "0-1 {White resigns}", true);
        } else {
            setResult("1-0 {Black resigns}", "1-0 {Black resigns}", true);
        }
    }
}

}  // namespace

MoveTime clockMoveTime(bool uci)
{
    MoveTime t;
    if (timeControlType == 2) {
        timeTarget = fixedTime;
        t.targetMs = t.latestMs = int64_t(fixedTime) * 10;
        return t;
    }
    MoveClock c;
    c.uci = uci;
    // The millisecond clocks where they are those of the globals (UCI), else the globals themselves.
    c.ownMs = ownClockMs / 10 == ownClock ? ownClockMs : int64_t(ownClock) * 10;
    c.opponentMs = opponentClockMs / 10 == opponentClock ? opponentClockMs : int64_t(opponentClock) * 10;
    c.incrementMs = timeIncrementMs / 1000 == timeIncrement ? timeIncrementMs : int64_t(timeIncrement) * 1000;
    // This move's clock began with the line that asked for it.
    const int64_t now = int64_t(tickCount());
    const int64_t start = commandArrivalTime();
    clockLag.planned(uci, c.ownMs, c.incrementMs, gameMoves ? gameMoves->count() : 0,
                     start > 0 && start <= now ? start : now);
    c.lagMs = clockLag.delayMs();
    if (traceMode && c.lagMs > 0)
        writeLinef("(debug) move delay = %lld ms", static_cast<long long>(c.lagMs));
    c.movesToGo = movesToGo;
    c.levelMoves = levelMoves;
    c.levelMinutes = levelMinutes;
    c.levelSeconds = levelSeconds;
    c.pondering = !easyMode;
    c.trace = traceMode;
    t = planMoveTime(c, 0);
    timeTarget = int(t.targetMs / 10);
    c.trace = 0;
    return planMoveTime(c, int64_t(calcXtraTime()) * 10);
}

// Gives the centiseconds a search may add to its target; 0 for other time controls and for a clock
// under 15 seconds.
int calcXtraTime()
{
    // 64 bits: a clock of 2^31 centiseconds times ten must not overflow.
    const int64_t clock = ownClock, target = timeTarget;
    if (timeControlType != 1 || clock < 1500)
        return 0;
    // Targets of up to one second get a whole second extra, whatever the increment.
    if (target <= 100)
        return 100;
    // The extra equals the target, so time can double if the clock allows it. For a target of 500
    // and a clock of 4000, an increment needs more than 3000 and grants 500; without one more than
    // 5000 is needed, so the result is 0.
    if (timeIncrement > 0)
        return clock > 6 * target ? timeTarget : 0;
    if (timeIncrement == 0)
        return clock > 10 * target ? timeTarget : 0;
    return 0;
}

Move search(SearchController* controller, Board& board, Statistics& stats)
{
    lastSearchStats.clear();
    lastSearchScore = 10000;
    lastBookInfo.clear();
    ponderResult = NullMove;
    // Protocol 2 names no colour: the engine plays the side it is asked to move for, and a draw
    // offer during this search is judged for that side.
    computerPlaysWhite = board.sideToMove() == White;
    if (traceMode)
        writeLine("(debug) in search()");
    // Between searches, not in them: the learning file may have been changed under the engine.
    if (positionLearning && options.learning.position_learning)
        positionLearning->refresh();

    Move move = NullMove;
    if (options.book.book_enabled && !testInProgress && openingBook && openingBook->isOpen()) {
        BookLocation location;
        BookReader* reader = openingBook->getReader();
        reader->lookup(board, location);
        move = reader->pick(board, location, lastBookInfo);
        // A book entry is outside input like any other: only a legal move counts.
        if (!move.isNull())
            move = legalMove(board, move);
        if (move.isNull())
            lastBookInfo.clear();
    }
    if (!move.isNull()) {
        if (icsMode || uciMode)
            printBookLine(board, move);
        stats.clear();
        return move;
    }

    stats.clear();
    int verbosity = 0;
    if (verboseOutput && !uciMode)
        verbosity = 1;
    else if (traceMode)
        verbosity = 3;
    controller->setRequestTime(commandArrivalTime());
    if (timeControlType == 0) {
        move = controller->findBestMove(board, 0, 0, 0, fixedDepth, 0, uciMode, &stats, verbosity);
    } else {
        const MoveTime plan = clockMoveTime(uciMode);
        const int target = timeTarget;
        const int extra = calcXtraTime();
        if (traceMode) {
            writeLinef("(debug) entering search, time_target = %d", target);
            writeLinef("(debug) xtra time = %d", extra);
        }
        controller->setMoveTime(plan);
        move = controller->findBestMove(board, timeControlType, target, extra, 9999, 0, uciMode, &stats, verbosity);
    }
    if (traceMode)
        writeLinef("(debug) search done : move = %s", moveText(move).c_str());
    lastSearchStats = stats;

    // A search stopped by "force" reports nothing.
    if (!forceMode && testInProgress) {
        epdMonitor(&stats);
    } else if (!forceMode) {
        lastSearchScore = stats.score;
        if (verboseOutput && uciMode) {
            if (stats.elapsed > 0) {
                if (multiPVLines(options) <= 1)
                    printUciInfoForStats(stats);
                else
                    postMultiPvLine(stats);
            }
        } else if (!verboseOutput && postOutput) {
            char line[512];
            formatPostLine(line, stats);
            writeLine(line);
        }
    }
    return move;
}

// The buffer must hold at least 6 bytes: "o-o-o" and "e7e8q" each take five characters and the
// final zero.
void moveToProtocolText(const Board& board, Move move, char* buffer, int uci)
{
    if (uci) {
        moveToCoordinates(move, buffer);
        return;
    }
    if (move.isNull()) {
        std::strcpy(buffer, "0000");
        return;
    }
    if (move.kind() == KingSideCastle) {
        std::strcpy(buffer, "o-o");
        return;
    }
    if (move.kind() == QueenSideCastle) {
        std::strcpy(buffer, "o-o-o");
        return;
    }
    int n = 0;
    buffer[n++] = fileChar(move.from());
    buffer[n++] = rankChar(move.from());
    buffer[n++] = fileChar(move.to());
    buffer[n++] = rankChar(move.to());
    // The promotion piece is a lower-case fifth character, as in "e7e8q".
    if (move.kind() == PromotionMove)
        buffer[n++] = char(std::tolower(pieceTypeChar(move.promotion())));
    buffer[n] = 0;
}

void sendMove(Board& board, Move move, Statistics& stats)
{
    // Never play what the position does not allow (a stale result after the
    // position changed under it): fall back on a legal move, if any.
    if (!move.isNull() && !isLegalMove(board, move)) {
        debugWarning(("(debug) warning : move " + moveText(move) + " is not legal here").c_str());
        Move legal[MaxMoves];
        move = generateLegalMoves(board, legal) > 0 ? legal[0] : NullMove;
    }
    lastMove = move;
    lastSearchStats = stats;
    const bool engineWhite = board.sideToMove() == White;
    computerPlaysWhite = engineWhite;

    if (move.isNull()) {
        debugWarning("(debug) warning : move is null");
        // The GUI waits for an answer to every "go".
        if (uciMode)
            writeLine("bestmove 0000");
    } else {
        const int repetitions = board.repetitionCount();
        moveToSan(board, move, lastMoveSan);
        gameLog->addMove(board, move, lastMoveSan, &lastSearchStats, &lastBookInfo);
        learnPosition(board, repetitions);
        learnScores();

        char text[16];
        moveToProtocolText(board, move, text, uciMode);

        BoardState state;
        board.saveState(state);
        board.doMove(move);
        gameMoves->addMove(board, state, move, lastMoveSan);

        delete ponderBoard;
        ponderBoard = new Board(board);

        if (uciMode) {
            std::string line = "bestmove ";
            line += text;
            Move reply = stats.pv[1];
            if (!reply.isNull()) {
                reply = legalMove(board, reply);
                if (!reply.isNull()) {
                    char replyText[16];
                    moveToProtocolText(board, reply, replyText, 1);
                    line += " ponder ";
                    line += replyText;
                }
            }
            writeLine(line.c_str());
        } else if (protoverCount) {
            writeLinef("move %s", text);
        } else {
            writeLinef("%d. ... %s", gameMoves->count() / 2, text);
        }
    }

    if (!move.isNull())
        clockLag.moveSent(int64_t(tickCount()));

    if (icsMode && timeTarget >= 300 && stats.moveCount != 0)
        kibitzSearchLine(lastSearchStats);
    if (uciMode)
        return;
    decideGameEnd(board, engineWhite, stats);
}

Move textToMove(Board& board, const char* text)
{
    char copy[32];
    // A null text becomes an empty one, and anything past 31 characters is cut. Only castling
    // words change case, since elsewhere case has meaning: "b" is a file and "B" a bishop.
    std::snprintf(copy, sizeof copy, "%s", text ? text : "");
    // The castling words in lower case are the Winboard forms.
    if (std::strcmp(copy, "o-o") == 0 || std::strcmp(copy, "o-o-o") == 0)
        for (char* p = copy; *p; ++p)
            *p = char(std::toupper(*p));
    return legalMoveFromText(board, copy);
}

void execute_move(Board& board, Move move)
{
    if (traceMode)
        writeLinef("(debug) execute_move: %s", moveText(move).c_str());
    // A refused move is reported and changes nothing, neither board nor records.
    if (move.isNull() || !isLegalMove(board, move)) {
        writeLine("(debug) warning : move is not legal");
        return;
    }
    lastMove = move;
    // The notation depends on the position before the move, so it is written before doMove.
    moveToSan(board, move, lastMoveSan);
    // The null pointers stand for statistics and book information, which an opponent's move does
    // not have.
    gameLog->addMove(board, move, lastMoveSan, nullptr, nullptr);
    BoardState state;
    board.saveState(state);
    board.doMove(move);
    // The guessed move is dropped before the one really played is appended.
    removePonderGuess();
    gameMoves->addMove(board, state, move, lastMoveSan);
}
