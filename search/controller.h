#pragma once
// The driver's way into the search: the controller, its thread pool and the
// callbacks it carries.

#include <atomic>
#include <cstdint>

#include "board/types.h"
#include "platform/platform.h"
#include "search/statistics.h"
#include "search/threadpool.h"
#include "search/timecontrol.h"

class Board;
class Search;
class RootSearch;
class SearchController;

// Called with every complete input line that arrives during a search; set
// *terminate non-zero to stop the search.
using CommandHandler = void (*)(const char* line, int* terminate);
// Called after each reported root pass.
using PostFunction = int (*)(Statistics* stats, SearchController* controller);
// Called after each root pass; non-zero stops the search.
using TerminateFunction = int (*)(Statistics* stats);

// Split depth by a side's material level (0..31), in depth units.
extern int minSplitDepth[32];

class SearchController {
public:
    SearchController();
    virtual ~SearchController();
    SearchController(const SearchController&) = delete;
    SearchController& operator=(const SearchController&) = delete;

    CommandHandler commandHandler = nullptr;
    PostFunction postFunction = nullptr;
    TerminateFunction terminateFunction = nullptr;
    RootSearch* rootSearch = nullptr;
    int age = 0;
    int excludeMoves = 0;
    int hashEnabled = 0;
    int hashSize = 0;
    Relaxed<int> ratingDiff;
    Relaxed<int> contempt;
    int inputIsPipe = 0;
    Relaxed<int> uciMode;
    Relaxed<int> verbosity;
    RecursiveLock inputLock;
    ThreadPool* threadPool = nullptr;

    // Searches the position; returns the best move (NullMove when there is none).
    Move findBestMove(const Board& board, int searchType, int timeTarget, int extraTime, int depthLimit,
                      int pondering, int uciMode, Statistics* stats, int verbosity);
    Move findBestMoveExcluding(const Board& board, int searchType, int timeTarget, int extraTime, int depthLimit,
                               int pondering, int uciMode, Statistics* stats, int verbosity,
                               const Move* excluded, int excludedCount);

    void registerCommandHandler(CommandHandler fn) { commandHandler = fn; }
    PostFunction registerPostFunction(PostFunction fn);
    TerminateFunction registerTerminateFunction(TerminateFunction fn);

    void resizeHashTable();
    void releaseHashTable();
    void setThreadCount(int n);
    void setRatingDiff(int d);
    int drawScore(const Board& board, int side) const;
    void clearHashTables();
    void setVerbosity(int v) { verbosity = v; }
    RootSearch* getRootSearch() const { return rootSearch; }
    void setTimeLimit(const MoveTime& t);
    void endPonder();

    // The tick (milliseconds) at which the command asking for the next move
    // arrived; that search's clock starts there. 0: start at the call.
    void setRequestTime(int64_t ms) { requestTime = ms; }
    // The next timed search stops by this plan in place of its centisecond target and extra time.
    void setMoveTime(const MoveTime& t);

private:
    int64_t requestTime = 0;
    Statistics spareStatistics;   // used when a caller passes no record
};
