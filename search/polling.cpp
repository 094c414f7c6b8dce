#include "search/polling.h"

#include <cstdio>
#include <cstring>

#include "board/notation.h"
#include "platform/platform.h"
#include "search/controller.h"
#include "search/output.h"
#include "search/search.h"
#include "search/statistics.h"
#include "search/tt.h"

bool (*previousEngineMoveHook)(int& score, bool& fromBook) = nullptr;

namespace {

// Used until the driver hands over its own buffer (tools and tests).
char ownBuffer[CommandBufferSize];
int ownLength = 0;
char* lineBuffer = ownBuffer;
int* lineLength = &ownLength;

constexpr int LongestLine = CommandBufferSize - 1;

bool endOfInputDelivered = false;

}  // namespace

void setCommandBuffer(char* buffer, int* length) {
    if (buffer && length) {
        lineBuffer = buffer;
        lineLength = length;
    } else {
        lineBuffer = ownBuffer;
        lineLength = &ownLength;
    }
}

bool appendCommandByte(char* buffer, int& length, int byte, bool warn) {
    // Shared by the main loop and the polling threads (never at the same time), so a line cut
    // during a search is still dropped whole when its line end arrives after the search.
    static bool droppingLine = false;
    if (length < 0 || length > LongestLine) length = 0;
    if (byte == '\n') {
        buffer[length] = '\0';
        length = 0;
        if (droppingLine) {
            droppingLine = false;
            return false;
        }
        return true;
    }
    if (droppingLine) return false;
    if (length >= LongestLine) {
        // Running the tail of a cut line as a command could do anything.
        if (warn) writeLine("(debug) warning: command buffer full");
        droppingLine = true;
        length = 0;
        buffer[0] = '\0';
        return false;
    }
    buffer[length++] = static_cast<char>(byte);
    return false;
}

namespace {

// Reads what has arrived and hands complete lines to the handler; true when
// the handler asked to stop. The caller holds the controller's input lock.
bool pollInput(SearchController* c, Board& root) {
    InputReader& in = InputReader::standardInput();
    const bool trace = c->verbosity == 3;
    int terminate = 0;
    if (!in.byteWaiting()) return false;
    if (trace) writeLinef("(debug) got console input nchar=%zu", in.bytesWaiting());
    while (in.byteWaiting()) {
        int byte = in.readByte();
        if (byte == InputReader::End) {
            // The other side has gone: a search without end (analysis) would never stop.
            if (!endOfInputDelivered) {
                endOfInputDelivered = true;
                c->commandHandler("quit", &terminate);
                if (terminate) return true;
            }
            break;
        }
        if (appendCommandByte(lineBuffer, *lineLength, byte, !c->uciMode || trace)) {
            c->commandHandler(lineBuffer, &terminate);
            if (terminate) return true;
        }
    }
    // A move typed without a line end counts as a whole line.
    int length = *lineLength;
    if (length > 0) {
        lineBuffer[length] = '\0';
        const char* text = lineBuffer;
        bool isMove = isMoveText(root, text);
        if (!isMove && length >= 10 && std::strncmp(text, "usermove", 8) == 0) isMove = isMoveText(root, text + 9);
        if (isMove) {
            if (trace) writeLinef("(debug) got move w/o <CR>: %s", text);
            *lineLength = 0;
            c->commandHandler(lineBuffer, &terminate);
            if (terminate) return true;
        }
    }
    return false;
}

}  // namespace

int RootSearch::checkTime(const Board& board, int iter) {
    if (terminated.load(std::memory_order_relaxed)) return 1;
    SearchController* c = controller;
    const bool trace = c->verbosity == 3;
    // Two threads may reach the poll count at once: one polls at a time, clock and report included.
    LockGuard<RecursiveLock> pollGuard(c->inputLock);

    if (c->commandHandler) {
        bool stopNow;
        {
            LockGuard<RecursiveLock> guard(c->inputLock);
            // Moves are read on the position of the search, never on a deep position of a thread.
            stopNow = pollInput(c, rootBoard);
            if (stopNow && trace) writeLine("(debug) terminating");
        }
        if (stopNow) {
            terminateSearch();
            if (trace) writeLine("(debug) terminating, command input received");
            return 1;
        }
    }

    if (!statistics) return 0;   // no search running
    Statistics& stats = *statistics;
    ++stats.polls;
    if (c->threadPool) stats.threadUsage += static_cast<uint64_t>(c->threadPool->workingThreads());

    const int64_t nowMs = static_cast<int64_t>(tickCount());
    const int64_t now = nowMs / 10;
    if (searchType == 1 || searchType == 2) {
        // The clock rules in milliseconds: a target of a few of them must hold.
        const int64_t elapsed = nowMs - startTimeMs;
        stats.elapsed = elapsed / 10;
        const int64_t target = int64_t(timeTargetMs), extra = int64_t(extraTimeMs);
        const int64_t limit = target + (int64_t(timeAdded) != 0 ? extra : 0);
        if (elapsed >= limit) {
            // Out of time stops every thread whatever the verbosity.
            terminateSearch();
            if (trace) writeLine("(debug) terminating, time up");
            return 1;
        }
        if (searchType == 2) return 0;

        int previousScore = 0;
        bool fromBook = true;
        const bool havePrevious = previousEngineMoveHook && previousEngineMoveHook(previousScore, fromBook);
        const int s = stats.score;
        if (extra > 0 && elapsed > target / 2 && int64_t(timeAdded) == 0 && havePrevious && !fromBook &&
            s >= -319 && s <= 319 && s < previousScore - 21) {
            ++timeAdded;
            if (trace) writeLine("(debug) adding time");
        }
        if (stopIterating.load(std::memory_order_relaxed) == 0 && recaptureFlag && iter >= 5 && havePrevious &&
            !fromBook && target >= 3000 && previousScore - 16 < s && 3 * elapsed > target) {
            Move best = getBestMove();
            if (best.sameMove(firstMove) && best.piece() != King) {
                stopIterating = 1;
                if (trace) writeLine("(debug) terminating, easy move");
                terminateSearch();
                return 1;
            }
        }
    }

    if (c->uciMode && now - lastInfoTime >= 200) {
        char line[160];
        int n = std::snprintf(line, sizeof line, "info");
        const int64_t elapsed = stats.elapsed;
        const uint64_t nodes = stats.nodes;
        if (elapsed > 30)
            n += std::snprintf(line + n, sizeof line - n, " nps %llu",
                               static_cast<unsigned long long>(nodes * 100 / static_cast<uint64_t>(elapsed)));
        std::snprintf(line + n, sizeof line - n, " nodes %llu hashfull %d", static_cast<unsigned long long>(nodes),
                      hashFullPermill(stats.hashEntriesUsed));
        writeLine(line);
        lastInfoTime = now;
    }
    return 0;
}
