// Lines that arrive while a search runs: acted on at once, or kept in arrival
// order and run when the search is over.
#include "driver/pending.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <sstream>

#include "board/notation.h"
#include "driver/commands.h"
#include "driver/drawundo.h"
#include "driver/driversearch.h"
#include "driver/engine.h"
#include "driver/log.h"
#include "driver/output.h"
#include "driver/ponder.h"
#include "driver/winboard.h"
#include "platform/platform.h"
#include "search/controller.h"
#include "search/output.h"
#include "search/timecontrol.h"

namespace {

struct PendingLine {
    std::string text;
    int64_t arrival = 0;   // milliseconds
    bool editLine = false;  // belongs to the listed "edit" before it
};

// No fixed size: a "stop" or "quit" must never be lost.
std::deque<PendingLine> pendingLines;

// An "edit" has been listed and its closing "." has not arrived yet: the lines
// in between are the editor's, not commands.
bool listingEditLines = false;

// A "quit" or "end" is listed: the run is ending. Read by the search's terminate
// test on the main thread while the command check may list lines on another.
std::atomic<bool> endListed{false};

bool whole(const char* line, const char* word) { return std::strcmp(line, word) == 0; }
bool prefix(const char* line, const char* word, size_t n) { return std::strncmp(line, word, n) == 0; }
// The text from position k, empty when the line is shorter.
const char* textAt(const char* line, size_t k) { return std::strlen(line) >= k ? line + k : ""; }

std::string moveText(const Move& m)
{
    std::ostringstream out;
    printMove(m, out);
    return out.str();
}

// Runs a listed line with the arrival time it had.
bool runLine(const PendingLine& p, Board& board)
{
    setCommandArrivalTime(p.arrival);
    return do_command(p.text.c_str(), board);
}

PendingLine takeFirst()
{
    PendingLine p = pendingLines.front();
    pendingLines.pop_front();
    return p;
}

// The time target of a ponder search that becomes the engine's own search.
void convertPonderSearch(bool uci)
{
    if (timeControlType == 0)
        return;
    const MoveTime plan = clockMoveTime(uci);
    if (traceMode) {
        writeLinef("(debug) time_target = %d", timeTarget);
        writeLinef("(debug) xtra time = %d", calcXtraTime());
    }
    searchController->setTimeLimit(plan);
}

// No reply is being searched for: the engine ponders on the opponent's time
// (no hit yet) or analyses.
bool searchingWithoutReply() { return (pondering && !ponderHit) || analyzeMode; }

// A line to run when the search is over. While the search owes no reply it
// could run for ever, so it stops and the line is answered now.
void listForAfterSearch(const char* line, int* terminate)
{
    addPending(line);
    if (searchingWithoutReply())
        *terminate = 1;
}

void addEditLine(const char* line)
{
    addPending(line);
    pendingLines.back().editLine = true;
}

// A line of a listed edit sequence (up to its "."); "quit" and "end" are none:
// they close the sequence first and are commands.
bool listEditLine(const char* line)
{
    if (!listingEditLines)
        return false;
    if (!whole(line, "quit") && !whole(line, "end")) {
        addEditLine(line);
        if (whole(line, "."))
            listingEditLines = false;
        return true;
    }
    addEditLine(".");
    listingEditLines = false;
    return false;
}

void checkUciCommand(const char* line, int* terminate)
{
    if (whole(line, "stop")) {
        addPending(line);
        *terminate = 1;
        ++uciStopCount;
    } else if (whole(line, "quit")) {
        addPending(line);
        *terminate = 1;
    } else if (whole(line, "isready")) {
        // The GUI waits for this while the engine thinks.
        writeLine("readyok");
    } else if (whole(line, "ponderhit")) {
        ++uciPonderhitCount;
        ponderHit = 1;
        if (pondering) {
            convertPonderSearch(true);
        } else if (!ponderResult.isNull()) {
            printUciInfoForStats(ponderStats);
            sendMove(*gameBoard, ponderResult, ponderStats);
        }
        searchController->setVerbosity(2);
        searchController->endPonder();
    } else {
        listForLater(line);
    }
}

void checkMoveDuringSearch(const char* line, int* terminate)
{
    char text[64];
    const char* p = prefix(line, "usermove", 8) ? textAt(line, 9) : line;
    // A move number in front ("3... c3b5") is skipped: the move starts at the first letter.
    if (std::isdigit((unsigned char)p[0])) {
        const char* letter = p;
        while (*letter && !std::isalpha((unsigned char)*letter))
            ++letter;
        if (*letter)
            p = letter;
    }
    size_t n = 0;
    const bool cut = p != line;
    while (p[n] && (!cut || !std::isspace((unsigned char)p[n])) && n < sizeof text - 1)
        ++n;
    std::memcpy(text, p, n);
    text[n] = 0;
    if (traceMode)
        writeLinef("(debug) move text = %s", text);
    // No move: an unknown word, "help" and the like run after the search as
    // they would outside it.
    if (!isMove(*gameBoard, text)) {
        const char* c = line;
        while (std::isspace((unsigned char)*c))
            ++c;
        if (*c)   // a blank line does nothing anywhere
            listForAfterSearch(line, terminate);
        return;
    }
    {
        // The main thread is inside the search: the game board is read here on a copy.
        Board copy(*gameBoard);
        const Move m = textToMove(copy, text);
        // Text shaped like a move that the position does not allow: nothing
        // is played. During the engine's own search the move path answers it
        // after the reply; otherwise now, unless listed lines come first.
        if (m.isNull()) {
            if (searchingWithoutReply() && pendingLines.empty())
                writeLinef("Illegal move: %s", text);
            else
                listForAfterSearch(line, terminate);
            return;
        }
        lastMove = m;
    }
    if (traceMode)
        writeLinef("(debug) predicted move = %s last move = %s", moveText(predictedReply).c_str(),
                   moveText(lastMove).c_str());
    if (forceMode || analyzeMode || !pondering) {
        addPending(line);
        *terminate = 1;
        return;
    }
    if (!predictedReply.isNull() && !lastMove.isNull() && predictedReply.firstFour() == lastMove.firstFour()) {
        if (traceMode)
            writeLine("(debug) ponder ok");
        execute_move(*gameBoard, lastMove);
        ponderHit = 1;
        convertPonderSearch(uciMode != 0);
        searchController->setVerbosity(2);
        searchController->endPonder();
        *terminate = 0;
        return;
    }
    if (traceMode)
        writeLine("(debug) ponder not ok");
    ponderHit = 0;
    addPending(line);
    *terminate = 1;
}

void statusLine()
{
    writeLinef("stat01: %ld %llu %d %d %d", long(searchStats.elapsed.load()),
               (unsigned long long)searchStats.nodes.load(), searchStats.depth.load(),
               searchStats.rootMovesLeft.load(), searchStats.rootMoves.load());
}

void checkWinboardCommand(const char* line, int* terminate)
{
    Board& board = *gameBoard;
    if (whole(line, "quit") || whole(line, "end") || prefix(line, "test", 4)) {
        addPending(line);
        analyzeMode = 0;
        *terminate = 1;
    } else if (whole(line, "new")) {
        addPending(line);
        *terminate = 1;
    } else if (whole(line, "computer")) {
        opponentIsComputer = 1;
    } else if (whole(line, "?")) {
        if (traceMode)
            writeLine("(debug) terminating.");
        *terminate = 1;
    } else if (prefix(line, "ping", 4)) {
        // The pong follows every line sent before the ping, and the engine's
        // move when one is owed.
        if (searchingWithoutReply() && pendingLines.empty())
            writeLinef("pong %s", textAt(line, 5));
        else
            listForAfterSearch(line, terminate);
    } else if (whole(line, "hint")) {
        showHint(board, true);
    } else if (whole(line, "depth")) {
    } else if (prefix(line, "level", 5)) {
        winboardLevel(line, board);
    } else if (prefix(line, "st ", 3)) {
        winboardSt(line, board);
    } else if (prefix(line, "sd ", 3)) {
        winboardSd(line, board);
    } else if (prefix(line, "time", 4)) {
        winboardTime(line, board);
    } else if (prefix(line, "otim", 4)) {
        winboardOtim(line, board);
    } else if (whole(line, "post")) {
        postOutput = 1;
    } else if (whole(line, "nopost")) {
        postOutput = 0;
    } else if (whole(line, "savegame")) {
    } else if (whole(line, "remove") || whole(line, "undo")) {
        addPending(line);
        *terminate = 1;
    } else if (whole(line, "resign") || prefix(line, "result", 6)) {
        addPending(line);
        gameEnded = 1;
        *terminate = 1;
    } else if (whole(line, "draw")) {
        if (accept_draw(board))
            writeLine("offer draw");
        else if (traceMode)
            writeLine("(debug) draw declined");
    } else if (whole(line, "edit") || prefix(line, "setboard", 8) || whole(line, "analyze")) {
        addPending(line);
        *terminate = 1;
        if (whole(line, "edit"))
            listingEditLines = true;
    } else if (whole(line, ".")) {
        statusLine();
    } else if (whole(line, "go") || whole(line, "exit")) {
        addPending(line);
        *terminate = 1;
    } else if (whole(line, "bk")) {
        listForAfterSearch(line, terminate);
    } else if (whole(line, "easy")) {
        easyMode = 1;
    } else if (whole(line, "hard")) {
        easyMode = 0;
    } else if (whole(line, "white") || whole(line, "black") || whole(line, "playother")) {
        addPending(line);
        *terminate = 1;
    } else if (prefix(line, "name", 4)) {
        winboardName(line, board);
    } else if (prefix(line, "bogus", 5)) {
    } else if (prefix(line, "force", 5)) {
        forceMode = 1;
        *terminate = 1;
    } else if (prefix(line, "rating", 6)) {
        winboardRating(line, board);
    } else if (prefix(line, "accepted", 8) || prefix(line, "computer", 8)) {
    } else if (prefix(line, "option", 6)) {
        parseOptionCommand(textAt(line, 7));
    } else {
        checkMoveDuringSearch(line, terminate);
    }
}

}  // namespace

void addPending(const char* line)
{
    if (traceMode)
        writeLinef("(debug) adding to pending list %s, list size=%d", line, int(pendingLines.size()));
    pendingLines.push_back(PendingLine{line, int64_t(tickCount())});
    if (whole(line, "quit") || whole(line, "end"))
        endListed = true;
}

void listForLater(const char* line)
{
    if (listEditLine(line))
        return;
    addPending(line);
    if (whole(line, "edit"))
        listingEditLines = true;
}

bool editSequenceListed() { return listingEditLines; }

bool gameEndListed()
{
    for (const PendingLine& p : pendingLines)
        if (prefix(p.text.c_str(), "result", 6) || whole(p.text.c_str(), "resign"))
            return true;
    return false;
}

bool runEnding() { return endListed.load(); }

int stopSearchWhenEnding(Statistics*) { return runEnding() ? 1 : 0; }

int pendingCount() { return int(pendingLines.size()); }

std::string pendingAt(int i)
{
    if (i < 0 || i >= int(pendingLines.size()))
        return std::string();
    return pendingLines[size_t(i)].text;
}

std::string takeFirstPending()
{
    if (pendingLines.empty())
        return std::string();
    const PendingLine p = takeFirst();
    // The caller runs it: a search it starts counts from its arrival, not from an earlier line's.
    setCommandArrivalTime(p.arrival);
    return p.text;
}

void clearPending()
{
    pendingLines.clear();
    listingEditLines = false;
    endListed = false;
}

bool takeListedEditLine(std::string& line)
{
    if (pendingLines.empty() || !pendingLines.front().editLine) {
        // The rest of the sequence, if any, has not been read yet.
        listingEditLines = false;
        return false;
    }
    line = takeFirst().text;
    return true;
}

void check_command(const char* line, int* terminate)
{
    if (traceMode) {
        writeLinef("(debug) check_command: %s", line);
        if (uciMode && gameLog) {
            gameLog->write("check_command: ");
            gameLog->write(line);
            gameLog->flush();
        }
    }
    *terminate = 0;
    if (listEditLine(line)) {
        // The "edit" has asked the Winboard search to stop already.
        if (!uciMode)
            *terminate = 1;
        return;
    }
    if (uciMode)
        checkUciCommand(line, terminate);
    else
        checkWinboardCommand(line, terminate);
}

bool do_pending(Board& board)
{
    if (traceMode)
        writeLinef("(debug) in do_pending, list size=%d", pendingCount());
    // Lines listed while earlier ones run (a listed "go" searching) join the
    // end and are run in this call too, until the list is empty.
    while (!pendingLines.empty()) {
        const PendingLine p = takeFirst();
        if (traceMode)
            writeLinef("(debug) pending command: %s", p.text.c_str());
        if (!runLine(p, board)) {
            if (traceMode) {
                writeLine("(debug) still pending:");
                for (const PendingLine& q : pendingLines)
                    writeLinef("(debug) %s", q.text.c_str());
                writeLinef("(debug) out of do_pending, list size=%d", pendingCount());
            }
            return false;
        }
    }
    if (traceMode)
        writeLinef("(debug) out of do_pending, list size=%d", pendingCount());
    return true;
}

int runPendingUntilMove(Board& board)
{
    while (!pendingLines.empty()) {
        const char* line = pendingLines.front().text.c_str();
        if (prefix(line, "result", 6) || prefix(line, "new", 3) || prefix(line, "quit", 4) ||
            prefix(line, "resign", 6) || whole(line, "end")) {
            if (traceMode)
                writeLine("(debug) game end signal in pending stack");
            return 1;
        }
        if (prefix(line, "usermove", 8) || isMove(board, line)) {
            if (traceMode)
                writeLine("(debug) move in pending stack");
            return 2;
        }
        const PendingLine p = takeFirst();
        runLine(p, board);
    }
    return 0;
}

int do_all_pending(Board& board)
{
    if (traceMode)
        writeLine("(debug) in do_all_pending");
    int result = 0;
    while (!pendingLines.empty()) {
        const char* line = pendingLines.front().text.c_str();
        if (prefix(line, "quit", 4) || whole(line, "end")) {
            // Left listed: the main loop's runner ends the program with it.
            result = 2;
            break;
        }
        const PendingLine p = takeFirst();
        if (traceMode)
            writeLinef("(debug) pending command(a): %s", p.text.c_str());
        if (prefix(p.text.c_str(), "new", 3))
            result = 1;
        runLine(p, board);
    }
    if (traceMode)
        writeLinef("(debug) out of do_all_pending, list size=%d", pendingCount());
    return result;
}
