// The command processor: the frame, the order of the tests, and the UCI words.
#include "driver/commands.h"

#include <cctype>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/legalmove.h"
#include "board/notation.h"
#include "driver/drawundo.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/epd.h"
#include "driver/log.h"
#include "driver/movearray.h"
#include "driver/options.h"
#include "driver/output.h"
#include "driver/pending.h"
#include "driver/ponder.h"
#include "driver/winboard.h"
#include "platform/platform.h"
#include "search/controller.h"
#include "search/output.h"

namespace {

// The UCI text of an empty string option, in both directions.
constexpr const char* EmptyStringValue = "<empty>";

bool whole(const char* line, const char* word) { return std::strcmp(line, word) == 0; }
bool prefix(const char* line, const char* word, size_t n) { return std::strncmp(line, word, n) == 0; }
const char* textAt(const char* line, size_t k) { return std::strlen(line) >= k ? line + k : ""; }

// A word of at most 251 characters from p up to white space or the end.
std::string wordAt(const char* p)
{
    size_t n = 0;
    while (p[n] && !std::isspace((unsigned char)p[n]) && n < 251)
        ++n;
    return std::string(p, n);
}

void uciIdentify()
{
    uciMode = 1;
    verboseOutput = 1;
    options.learning.position_learning = 0;
    options.learning.score_learning = 0;
    writeLine("id name Tolvex 10.4 QX (SMP)");
    writeLine("id author Varnholt");
    // Each spin range is the one its setter holds the value to, so a GUI never
    // offers a value that is silently changed.
    writeLinef("option name Hash type spin default 8 min %d max %d", MinHashMegabytes, MaxHashMegabytes);
    writeLine("option name Ponder type check default false");
    // The grammar wants a default; "<empty>" is how GUIs write an empty string.
    const std::string& path = options.search.tablebase_location;
    writeLinef("option name NalimovPath type string default %s", path.empty() ? EmptyStringValue : path.c_str());
    writeLinef("option name NalimovCache type spin default 1 min %d max %d", MinTablebaseCache, MaxTablebaseCache);
    writeLinef("option name MultiPV type spin default 1 min 1 max %d", MaxMultiPV);
    writeLine("option name OwnBook type check default true");
    writeLinef("option name Threads type spin default %d min 1 max %d", searchThreads(options), MaxSearchThreads);
    writeLine("uciok");
}

void uciSetOption(const char* line)
{
    const char* namePos = textAt(line, 15);
    const std::string name = wordAt(namePos);
    const size_t nameEnd = size_t(namePos - line) + name.size();
    const std::string value = wordAt(textAt(line, nameEnd + 7));
    const int64_t number = optionIntValue(value.c_str());
    if (name == "Hash") {
        setHashMegabytes(options, number);
        if (searchController)
            searchController->resizeHashTable();
    } else if (name == "Ponder") {
        easyMode = value != "true";
    } else if (name == "NalimovCache") {
        setTablebaseCache(options, number);
    } else if (name == "NalimovPath") {
        options.search.tablebase_location = value == EmptyStringValue ? std::string() : value;
    } else if (name == "OwnBook") {
        options.book.book_enabled = value == "true";
        if (delayedInitCount != 0)
            openBookIfEnabled();
    } else if (name == "MultiPV") {
        setMultiPV(options, number);
        searchStats.multiPvIndex = 0;
    } else if (name == "Threads") {
        setSearchThreads(options, number);
        if (searchController)
            searchController->setThreadCount(options.search.ncpus);
    }
}

// The new position's history begins empty.
void clearHistory()
{
    gameMoves->clear();
    forgetPonderGuess();
}

void uciPosition(const char* line, Board& board)
{
    ponderResult = NullMove;
    const char* rest = textAt(line, 9);
    if (prefix(rest, "startpos", 8)) {
        board.reset();
        clearHistory();
        rest = textAt(line, 18);
    } else if (prefix(rest, "fen", 3)) {
        const char* fen = textAt(line, 13);
        const char* end = std::strstr(fen, "moves");
        size_t n = end ? size_t(end - fen) : std::strlen(fen);
        if (n > 255)
            n = 255;
        size_t used = n;
        while (used > 0 && std::isspace((unsigned char)fen[used - 1]))
            --used;
        const std::string text(fen, used);
        if (!parseFen(board, text.c_str())) {
            // The moves belong to a position that is not there.
            writeLinef("info string illegal position: %s", text.c_str());
            return;
        }
        clearHistory();
        if (traceMode)
            writeLine("(debug) read fen");
        rest = fen + n;
    } else {
        return;
    }
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    if (!prefix(rest, "moves", 5))
        return;
    const char* cursor = rest + 5;
    char word[TokenSize];
    while (nextToken(cursor, word)) {
        Move m = NullMove;
        const size_t len = std::strlen(word);
        if (len == 4 || len == 5) {
            const Square from = squareFromText(word);
            const Square to = squareFromText(word + 2);
            PieceType promotion = NoPieceType;
            if (len == 5) {
                switch (word[4]) {
                case 'q': promotion = Queen; break;
                case 'n': promotion = Knight; break;
                case 'b': promotion = Bishop; break;
                case 'r': promotion = Rook; break;
                default: break;
                }
            }
            if (from != InvalidSquare && to != InvalidSquare)
                m = legalMoveFromSquares(board, from, to, promotion);
        }
        if (m.isNull()) {
            // The position reached so far stands; the rest of the line is ignored.
            writeLinef("info string illegal move: %s", word);
            return;
        }
        BoardState state;
        board.saveState(state);
        board.doMove(m);
        gameMoves->addMove(board, state, m, "");
    }
}

// "go infinite" and "go ponder" answer only after "stop" or "ponderhit":
// when their search has ended by itself, the input is read here until one
// comes. "quit", "end" and the end of input release the wait too (the move is
// still sent, then the program ends). Other lines are kept for afterwards.
void waitForRelease()
{
    InputReader& in = InputReader::standardInput();
    while (!runEnding()) {
        const int byte = in.readByte();
        if (byte == InputReader::End) {
            listForLater("quit");
            return;
        }
        if (!appendInputByte(byte))
            continue;
        const std::string line(commandBuffer);
        if (traceMode)
            writeLinef("(debug) got cmd (wait): %s", line.c_str());
        // Inside a listed edit sequence every line is the editor's, as during the search.
        if (!editSequenceListed()) {
            if (line == "stop") {
                ++uciStopCount;
                return;
            }
            if (line == "ponderhit") {
                ++uciPonderhitCount;
                return;
            }
            if (line == "isready") {
                writeLine("readyok");
                continue;
            }
        }
        listForLater(line.c_str());
    }
}

void uciGo(const char* line, Board& board)
{
    timeControlType = 1;
    // Each "go" carries the whole clock: what it leaves out is not there (no increment, no moves to
    // go, no time), never a value of an earlier search or game.
    movesToGo = -1;
    timeIncrement = 0;
    timeIncrementMs = 0;
    ownClock = opponentClock = 0;
    ownClockMs = opponentClockMs = 0;
    bool ponderRequest = false;
    bool infinite = false;
    // Counted per "go", so that a "stop" for an earlier search counts for nothing here.
    uciStopCount = 0;
    uciPonderhitCount = 0;

    const char* cursor = textAt(line, 2);
    char word[TokenSize];
    char value[TokenSize];
    const bool whiteToMove = board.sideToMove() == White;
    while (nextToken(cursor, word)) {
        const std::string w = word;
        if (w == "infinite") {
            timeControlType = 2;
            fixedTime = 999999;
            infinite = true;
            continue;
        }
        if (w == "ponder") {
            ponderRequest = true;
            continue;
        }
        if (w != "wtime" && w != "btime" && w != "winc" && w != "binc" && w != "movestogo" && w != "depth" &&
            w != "movetime")
            continue;
        if (!nextToken(cursor, value))
            break;
        const int64_t raw = optionIntValue(value);
        const int n = int(raw > INT32_MAX ? INT32_MAX : (raw < INT32_MIN ? INT32_MIN : raw));
        // The clocks also as sent, in milliseconds: the last moves of a fast game live on them.
        if (w == "wtime") {
            (whiteToMove ? ownClock : opponentClock) = n / 10;
            (whiteToMove ? ownClockMs : opponentClockMs) = n;
        } else if (w == "btime") {
            (whiteToMove ? opponentClock : ownClock) = n / 10;
            (whiteToMove ? opponentClockMs : ownClockMs) = n;
        } else if (w == "winc") {
            if (whiteToMove) {
                timeIncrement = n / 1000;
                timeIncrementMs = n;
            }
        } else if (w == "binc") {
            if (!whiteToMove) {
                timeIncrement = n / 1000;
                timeIncrementMs = n;
            }
        } else if (w == "movestogo") {
            movesToGo = n;
        } else if (w == "depth") {
            timeControlType = 0;
            fixedDepth = n;
        } else if (w == "movetime") {
            timeControlType = 2;
            fixedTime = n / 10;
        }
    }
    forceMode = 0;

    // A go listed during an earlier search with "quit", "end" or the end of input behind it: none
    // reaches this search any more, so an infinite or ponder search would never end. Answer at once.
    if (runEnding()) {
        timeControlType = 0;
        fixedDepth = 1;
        infinite = false;
        ponderRequest = false;
    }

    if (ponderRequest) {
        ponder(board, NullMove, NullMove, 1);
        if (uciPonderhitCount == 0 && uciStopCount == 0)
            waitForRelease();
        Move m = ponderResult;
        ponderResult = NullMove;
        if (m.isNull()) {
            // No ponder search ran (a book move): answer with the move now.
            Move legal[MaxMoves];
            if (generateLegalMoves(board, legal) > 0) {
                m = search(searchController, board, searchStats);
                printUciInfoForStats(searchStats);
                sendMove(board, m, searchStats);
                return;
            }
        }
        printUciInfoForStats(ponderStats);
        sendMove(board, m, ponderStats);
        return;
    }

    const Move m = search(searchController, board, searchStats);
    // A search that ended by itself (a mate, a tablebase position, one legal move) shows its
    // result while the interface has yet to say "stop"; the move waits for it.
    printUciInfoForStats(searchStats);
    if (infinite && uciStopCount == 0 && uciPonderhitCount == 0)
        waitForRelease();
    sendMove(board, m, searchStats);
}

// "stop" and "ponderhit" outside a search: a finished ponder result still to be sent.
void sendPonderResult()
{
    if (!ponderResult.isNull()) {
        printUciInfoForStats(ponderStats);
        sendMove(*gameBoard, ponderResult, ponderStats);
    }
}

}  // namespace

bool nextToken(const char*& cursor, char* word)
{
    while (*cursor && std::isspace((unsigned char)*cursor))
        ++cursor;
    if (!*cursor)
        return false;
    int n = 0;
    while (*cursor && !std::isspace((unsigned char)*cursor)) {
        if (n < TokenSize - 1)
            word[n++] = *cursor;
        ++cursor;
    }
    word[n] = 0;
    return true;
}

bool do_command(const char* line, Board& board)
{
    if (traceMode) {
        writeLinef("(debug) do_command: %s", line);
        if (uciMode && gameLog) {
            gameLog->write(line);
            gameLog->flush();
        }
    }
    const int uci = uciMode;

    if (whole(line, "uci")) { uciIdentify(); return true; }
    if (uci && whole(line, "quit")) return false;
    if (uci && prefix(line, "setoption", 9)) { uciSetOption(line); return true; }
    if (uci && whole(line, "ucinewgame")) return do_command("new", board);
    if (uci && whole(line, "isready")) { delayedStart(); writeLine("readyok"); return true; }
    if (uci && prefix(line, "position", 8)) { uciPosition(line, board); return true; }
    if (prefix(line, "test", 4)) { testCommand(line, board); return true; }
    if (prefix(line, "eval", 4)) { evalCommand(line, board); return true; }
    if (uci && whole(line, "stop")) { sendPonderResult(); return true; }
    if (uci && prefix(line, "go", 2)) { uciGo(line, board); return true; }
    if (uci && whole(line, "ponderhit")) { ++uciPonderhitCount; sendPonderResult(); return true; }
    if (whole(line, "help")) { printHelp(); return true; }
    if (whole(line, "quit")) return false;
    if (whole(line, "end")) return false;
    if (whole(line, "new")) { winboardNew(line, board); return true; }
    if (prefix(line, "protover", 8)) { winboardProtover(line, board); return true; }
    if (whole(line, "computer")) { winboardComputer(line, board); return true; }
    if (prefix(line, "ping", 4)) { winboardPing(line, board); return true; }
    if (prefix(line, "ics", 3)) { winboardIcs(line, board); return true; }
    if (whole(line, "hint")) { winboardHint(line, board); return true; }
    if (whole(line, "bk")) { winboardBk(line, board); return true; }
    if (whole(line, "depth")) return true;
    if (prefix(line, "level", 5)) { winboardLevel(line, board); return true; }
    if (prefix(line, "st ", 3)) { winboardSt(line, board); return true; }
    if (prefix(line, "sd ", 3)) { winboardSd(line, board); return true; }
    if (prefix(line, "time", 4)) { winboardTime(line, board); return true; }
    if (prefix(line, "otim", 4)) { winboardOtim(line, board); return true; }
    if (whole(line, "post")) { winboardPost(line, board); return true; }
    if (whole(line, "nopost")) { winboardNopost(line, board); return true; }
    if (prefix(line, "result", 6)) { winboardResult(line, board); return true; }
    if (whole(line, "savegame")) return true;
    if (whole(line, "remove")) { winboardRemove(line, board); return true; }
    if (whole(line, "undo")) { winboardUndo(line, board); return true; }
    if (whole(line, "resign")) { winboardResign(line, board); return true; }
    if (whole(line, "draw")) { winboardDraw(line, board); return true; }
    if (prefix(line, "setboard", 8)) { winboardSetboard(line, board); return true; }
    if (whole(line, "edit")) { winboardEdit(line, board); return true; }
    if (whole(line, "analyze")) { winboardAnalyze(line, board); return true; }
    if (whole(line, "exit")) { winboardExit(line, board); return true; }
    if (whole(line, ".")) return true;
    if (whole(line, "go")) { winboardGo(line, board); return true; }
    if (whole(line, "easy")) { winboardEasy(line, board); return true; }
    if (whole(line, "hard")) { winboardHard(line, board); return true; }
    if (whole(line, "white")) { winboardWhite(line, board); return true; }
    if (whole(line, "black")) { winboardBlack(line, board); return true; }
    if (prefix(line, "name", 4)) { winboardName(line, board); return true; }
    if (prefix(line, "bogus", 5)) return true;
    if (prefix(line, "force", 5)) { winboardForce(line, board); return true; }
    if (prefix(line, "rating", 6)) { winboardRating(line, board); return true; }
    if (prefix(line, "accepted", 8)) return true;
    if (prefix(line, "computer", 8)) return true;
    if (prefix(line, "option", 6)) { winboardOption(line, board); return true; }
    winboardMove(line, board);
    return true;
}
