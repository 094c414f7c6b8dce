#include "search/controller.h"

#include <algorithm>

#include "search/output.h"
#include "search/search.h"
#include "search/tt.h"
#include "settings/settings.h"

// Holds zeros until a controller's constructor calls resizeHashTable; Search::moveLoop compares
// node depths with it.
int minSplitDepth[32];

// ---------------------------------------------------------------- controller

SearchController::SearchController() {
    // Set before resizeHashTable runs, so that its first call sees no change of size and releases
    // nothing.
    hashSize = options.search.hash_table_size;
    threadPool = new ThreadPool(this, options.search.ncpus);
    ThreadInfo* main = threadPool->mainThread();
    rootSearch = static_cast<RootSearch*>(main->search);
    main->state = ThreadWorking;
    main->splitNode = rootSearch->currentNode();
    resizeHashTable();
    // A terminal delivers whole lines and echoes them itself; only the kind of input is noted.
    inputIsPipe = InputReader::standardInput().isTerminal() ? 0 : 1;
}

SearchController::~SearchController() {
    // Helpers stop before any search they might still reach goes away.
    threadPool->shutdownThreads();
    ThreadInfo* main = threadPool->mainThread();
    // The main thread's record must not keep pointing at the root search deleted next, because the
    // pool is destroyed after it.
    if (main) main->search = nullptr;
    delete rootSearch;
    rootSearch = nullptr;
    delete threadPool;
    threadPool = nullptr;
}

Move SearchController::findBestMove(const Board& board, int searchType, int timeTarget, int extraTime,
                                    int depthLimit, int pondering, int uci, Statistics* stats, int verbose) {
    // findBestMoveExcluding only raises this flag, so a plain search clears what an earlier
    // excluding search left.
    excludeMoves = 0;
    return findBestMoveExcluding(board, searchType, timeTarget, extraTime, depthLimit, pondering, uci, stats,
                                 verbose, nullptr, 0);
}

Move SearchController::findBestMoveExcluding(const Board& board, int searchType, int timeTarget, int extraTime,
                                             int depthLimit, int pondering, int uci, Statistics* stats,
                                             int verbose, const Move* excluded, int excludedCount) {
    uciMode = uci;
    if (!excluded) excludedCount = 0;
    if (excludedCount < 0) excludedCount = 0;
    if (excludedCount != 0) excludeMoves = 1;
    // Cycles through 0, 1, 2; entries stored by the search carry it, which tells them from those
    // of the two searches before.
    age = (age + 1) % 3;
    rootSearch->init(board);
    // The clock runs from the arrival of the command that asked for the move.
    if (requestTime > 0 && requestTime <= rootSearch->startTimeMs) rootSearch->startTimeMs = requestTime;
    // A request time counts for one search; without a new one, the next clock starts at its own
    // call.
    requestTime = 0;
    if (!stats) stats = &spareStatistics;
    return rootSearch->searchRoot(searchType, timeTarget, extraTime, depthLimit, pondering, stats, verbose,
                                  excluded, excludedCount);
}

PostFunction SearchController::registerPostFunction(PostFunction fn) {
    PostFunction previous = postFunction;
    postFunction = fn;
    return previous;
}

TerminateFunction SearchController::registerTerminateFunction(TerminateFunction fn) {
    TerminateFunction previous = terminateFunction;
    terminateFunction = fn;
    return previous;
}

void SearchController::releaseHashTable() { freeHashTable(); }

void SearchController::resizeHashTable() {
    const int size = options.search.hash_table_size;
    hashEnabled = size > 0 ? 1 : 0;
    if (size != hashSize) releaseHashTable();
    if (hashEnabled) {
        // The option is in thousands of bytes and the table is asked for in units of 16 bytes:
        // 1000 gives 62500. Widening first keeps the product from overflowing int.
        allocHashTable(static_cast<int64_t>(size) * 1000 / 16);
        hashSize = size;
        if (!hashTableAllocated()) {
            writeErrorLinef("warning: cannot allocate a hash table of %d thousand bytes; searching without one",
                            size);
            hashEnabled = 0;
        }
    }
    // Five, four and three plies: at 10.5, 7.5 and 6 plies the helpers of four threads sit idle for half
    // of a benchmark search and the whole endings never split.
    for (int level = 0; level < 32; ++level) minSplitDepth[level] = level <= 6 ? 36 : level <= 8 ? 30 : 24;
}

void SearchController::setThreadCount(int n) { threadPool->resize(n, this); }

void SearchController::setRatingDiff(int d) {
    ratingDiff = d;
    const int64_t diff = d;   // 64 * d must not overflow for a wild rating
    // Differences within 100 either way give no contempt; beyond that it grows linearly to a cap
    // of 64. A difference of 150 gives (9600 - 6400) / 100 = 32, 200 gives 64, and -150 gives -32.
    int64_t c = 0;
    if (diff > 100)
        c = std::min<int64_t>((64 * diff - 6400) / 100, 64);
    else if (diff < -100)
        c = std::max<int64_t>((64 * diff + 6400) / 100, -64);
    contempt = static_cast<int>(c);
}

int SearchController::drawScore(const Board& board, int side) const {
    if (ratingDiff == 0) return 0;
    // The sign follows the board's side to move, whereas Search::drawScore follows the root's
    // side.
    return side == board.side ? contempt.load() : -contempt.load();
}

void SearchController::clearHashTables() {
    age = 0;
    threadPool->clearHashTables();
    clearHashTable();
}

void SearchController::setTimeLimit(const MoveTime& t) { rootSearch->setTimeLimit(t); }

void SearchController::setMoveTime(const MoveTime& t) {
    // Only stored here with its flag, for the next search to pick up.
    rootSearch->plan = t;
    rootSearch->planned = true;
}

void SearchController::endPonder() { rootSearch->endPonder(); }
