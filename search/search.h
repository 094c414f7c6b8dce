// Game-tree search: the controller, root and node search, quiescence, the table, threads and time.
// This header: the per-thread search object, the root search and the node record they share.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "board/board.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/smplock.h"
#include "search/statistics.h"
#include "search/timecontrol.h"

struct ThreadInfo;
class SearchController;
class Search;
class RootSearch;

// Units shared by every search.
constexpr int DepthIncrement = 12;     // one ply
constexpr int MateScoreBound = 9800;   // |score| >= this counts as a mate score in the table
constexpr int InvalidScore = -10000;   // no value
constexpr int IllegalScore = 11000;    // the move into the node left the mover's king attacked
constexpr int MaxPly = 64;             // node records per search
constexpr int TablebaseDepth = 768;    // depth of table entries that come from a tablebase

// Room for every list of moves of one position: more than any legal position can have.
constexpr int MaxMoveList = 256;
static_assert(MaxMoveList >= MaxMoves, "node lists must hold every generated move");

// NodeInfo::flags
constexpr int IidFlag = 1;
constexpr int VerifyFlag = 2;
constexpr int TerminalFlag = 4;
// A helper met a king capture among the moves of the split node: the move into it was illegal.
constexpr int IllegalFlag = 8;

// NodeInfo::moveFlags: what was applied to lastMove.
constexpr int RecaptureExtended = 1;
constexpr int CheckExtended = 2;
constexpr int PawnExtended = 4;
constexpr int ForcedExtended = 16;
constexpr int Reduced = 64;
constexpr int ThreatExtended = 128;

// Index mask of the evaluation cache (131,072 entries per search).
constexpr uint64_t EvalCacheMask = 0x1ffff;

using SearchLock = Lock;

// A move shared between threads without a lock (the root's best move, read by the poll).
inline Move loadMoveRelaxed(const Move& m) {
    return Move(std::atomic_ref<uint64>(const_cast<uint64&>(m.value)).load(std::memory_order_relaxed));
}
inline void storeMoveRelaxed(Move& m, Move v) {
    std::atomic_ref<uint64>(m.value).store(v.value, std::memory_order_relaxed);
}

struct SplitPoint;
constexpr int MaxSplitPoints = 3;   // split points a thread may have open at once (a stack)

// One record per ply of the line being searched. At a split point the threads read alpha, cutoffs and
// movesSearched between moves without the lock, and share staticEval and prunedCount: those are relaxed atomics.
struct NodeInfo {
    int score = 0;
    Relaxed<int> alpha{0};
    int beta = 0;
    int childBeta = 0;          // the next child's window is -childBeta .. -alpha
    Relaxed<int> cutoffs{0};
    Relaxed<int> movesSearched{0};
    int flags = 0;
    int nullThreats = 0;
    Move bestMove = NullMove;
    Move lastMove = NullMove;
    int moveFlags = 0;
    Move pv[MaxPly];
    int pvLength = 0;
    Move moveList[MaxMoveList];
    Relaxed<int> staticEval{InvalidScore};
    Relaxed<int> prunedCount{0};
    int ply = 0;
    int depth = 0;
    Move_Generator* generator = nullptr;
    NodeInfo* splitNode = nullptr;
    SplitPoint* splitPoint = nullptr;
    int helperCount = 0;

    void reset();
};

// A node whose remaining moves are shared with helper threads (filled in by the parallel search).
// threads and count change under the pool's lock; they are atomics so that the pool's look for a thread
// to enlist may read them without it.
struct SplitPoint {
    static constexpr int Capacity = 32;
    int capacity = Capacity;
    std::atomic<int> count{0};
    std::atomic<ThreadInfo*> threads[Capacity] = {};
    // The search each helper works with: its thread's own, or the spare of a master that waits here
    // for helpers of its own (null in a record filled by hand: the thread's own).
    Search* searches[Capacity] = {};
    Move moves[MaxMoveList];
    RecursiveLock lock;  // taken again by the best-move update of a thread that already holds it

    bool contains(const ThreadInfo* t) const;
    Search* helperSearch(int i) const;
    void add(ThreadInfo* t, Search* s);
    void remove(const ThreadInfo* t);
};

// moveExtension's answer for a move that futility pruning drops.
constexpr int PrunedMove = -1000;

class Search {
public:
    // `borrowedCaches`: the caches of another search of the same thread, never run at the same time.
    Search(SearchController* controller, ThreadInfo* threadInfo, EvalCaches* borrowedCaches = nullptr);
    virtual ~Search();
    virtual void clearHashTables();

    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

private:
    std::unique_ptr<EvalCaches> ownCaches_;

public:
    // Evaluation caches of this thread (pawn, king cover, king/pawn, evaluation).
    EvalCaches& caches;

    Search* master = nullptr;
    SearchController* controller = nullptr;
    RootSearch* root = nullptr;
    Board board;
    ThreadInfo* threadInfo = nullptr;
    std::atomic<int> stop{0};
    NodeInfo* currentNodePtr = nullptr;
    NodeInfo nodeStack[MaxPly];
    SearchLock lock;
    SplitPoint splitPoints[MaxSplitPoints];
    SplitPoint* nextSplitPoint = nullptr;

    // This thread's counters, added to the root search's statistics every few thousand nodes and when
    // the thread leaves a split point: one record written at every node by every thread would bounce
    // between the processors' caches.
    Statistics counters;
    int pollNodes = 0;        // nodes not yet added to the root search's shared poll counter
    int pollBatches = 0;      // poll batches since the counters were last added
    static constexpr int PollBatch = 32;
    static constexpr int FoldEvery = 32;
    void foldCounters();
    // Where this thread counts: the root search's thread straight into the search's record, a helper
    // into its own.
    Statistics& tally();

    NodeInfo* currentNode() { return currentNodePtr; }
    bool stopped() const { return stop.load(std::memory_order_relaxed) != 0; }

    // Node search.
    int search(int alpha, int beta, int ply, int depth, int flags);
    int searchNode();
    void updatePV(Move m, int ply);

    // Quiescence search.
    int quiesce(int alpha, int beta, int ply, int depth);
    int quiesceNoCheck(int ply, int depth);
    int quiesceCheck(int ply, int depth);

    // Draw tests and draw score.
    bool isDraw(const Board& b, int& count, int ply) const;
    int drawScore(const Board& b) const;
    int evaluateWithDraws(Board& b, int ply);
    int evaluateWithDraws(Board& b, int alpha, int beta, int ply) { return evaluateWithDraws(b, ply); }

    // Killer and history updates (kept with the tables).
    bool updateBestMove(const Board& b, NodeInfo& node, NodeInfo& child, Move m, int score, int ply);
    void updateHistory(NodeInfo& node, Move best, int cutoffs, int side);

    // Parallel search; with one thread these never split.
    int split(Board& b, NodeInfo& node, int ply, int depth);
    // Sets up the search an enlisted thread h works with (its own or its spare) for the split point of
    // node; startHelper then lets it go.
    void prepareHelper(ThreadInfo* h, const Board& b, NodeInfo& node, int ply, int depth);
    void leaveSplitPoint(NodeInfo& node);
    void waitForHelpers(NodeInfo& node);
    void stopHelpers(NodeInfo& node);
    // While this thread waits as a master, it searches with its spare search at a split point of one
    // of its helpers (which cannot end before that split point does).
    void helpWhileWaiting(ThreadInfo* t);
    // The search of the split point that t's current node serves, by its master and by every helper.
    void searchSMP(ThreadInfo* t);

    EvalCacheEntry& evalCacheEntry(uint64_t hash) { return caches.evalCache[hash & EvalCacheMask]; }

private:
    int moveLoop(NodeInfo& node, Move_Generator& gen, bool inCheck, int repetitions);
    // The extension of move m at `node` (depth units, halved beyond the iteration's limit, at most one
    // ply), or -12 for a reduced move, or PrunedMove when futility drops it; the marks it earns go to
    // `marks`. gc is givesCheckPretest of m, `below` the move into the node. A helper at a split point
    // passes the split node and its own record's marks.
    int moveExtension(Board& b, Move m, Move below, int gc, NodeInfo& node, int& marks, Statistics& st);
    int nodeStaticEval(NodeInfo& node);
};

// Stops a search and, through its split points, every thread helping it.
void stopAllThreads(Search* s);

class RootSearch : public Search {
public:
    RootSearch(SearchController* controller, ThreadInfo* threadInfo);
    ~RootSearch() override;
    void clearHashTables() override;

    Move excludedMoves[10];
    int excludedCount = 0;
    int callerExcludedCount = 0;   // the moves the caller excluded, first in excludedMoves
    // Written by the command check while a search polls, read by every thread.
    Relaxed<int> searchType{0};     // 0 fixed depth, 1 time target, 2 fixed time per move
    int recaptureFlag = 0;
    Move firstMove = NullMove;
    int rootSide = White;
    Statistics* statistics = nullptr;
    int rootMoveCount = 0;
    Move rootMoves[MaxMoveList];
    // Milliseconds: the clock of a short game lives on its last few.
    Relaxed<int64_t> timeTargetMs{0};
    int64_t startTimeMs = 0;
    Relaxed<int64_t> extraTimeMs{0};
    // The driver's plan for the next search (timed from the clocks); used once.
    bool planned = false;
    MoveTime plan;
    Relaxed<int64_t> timeAdded{0};
    std::atomic<int> pollCounter{0};
    int64_t lastInfoTime = 0;
    int depthLimit = 0;
    Relaxed<int> pondering{0};
    int nullReduction = 0;
    std::atomic<int> terminated{0};
    std::atomic<int> stopIterating{0};
    Board rootBoard;
    int rootState = 0;
    int iteration = 0;
    KillerBlock killerBlock;        // killers, history, pieceToHistory; shared by all threads
    Root_Move_Generator* rootGenerator = nullptr;
    SpinLock historyLock;           // held briefly at the end of nearly every node
    Lock countersLock;              // serialises the adding of the threads' counters

    void init(const Board& gameBoard);
    Move searchRoot(int searchType, int timeTarget, int extraTime, int depthLimit, int pondering,
                    Statistics* stats, int verbosity, const Move* excluded, int excludedCount);
    void iterativeDeepening();
    // `line`: the record after which the child's line lies (a helper's own root record); null: this search's.
    int updateBestRootMove(const Board& b, NodeInfo& node, Move m, int score, const NodeInfo* line = nullptr);
    int postBestMove(const Board& b, Move m, int failLow, int failHigh, int belowBeta);
    void endPonder();
    void printSearchStatistics();
    void terminateSearch();
    int checkTime(const Board& b, int iteration);
    // A timed search within a second of its latest stop, elapsedMs after its start: it polls often.
    bool shortOfTime(int64_t elapsedMs) const;
    // A ponder search turned real: it stops by the plan from now on.
    void setTimeLimit(const MoveTime& t);

    void clearMoveTables();
    void clearKillers();
    void clearHistory();

    // Read by whichever thread polls while the root's thread may be changing it.
    Move getBestMove() const { return loadMoveRelaxed(nodeStack[0].bestMove); }
    bool wasTerminated() const { return terminated.load(std::memory_order_relaxed) != 0; }
    bool isPondering() const { return pondering != 0; }

    // Copies the root node's line into the statistics and its text, each move tested for legality on
    // priv (at the root position) and the line cut at the first that is not; priv is left unchanged.
    void buildPrincipalVariation(Board& priv);
    // Clears every thread's own counters at the start of a search.
    void resetThreadCounters();

private:
    int searchPass(Board& priv, int alpha, int beta, int line, bool research);
    void orderForPass();

    bool rootDraw = false;          // the root is drawn; the search still finds the best legal move
    bool passEndedLine = false;     // the pass found mate or stalemate at the root, or had no move
    bool passInterrupted = false;   // the pass was stopped before it ended
    int lastLineScore = 0;
    int lastPassScore = 0;
    int lastPassBound = 0;
    Move lastPassBest = NullMove;
};

inline Statistics& Search::tally() {
    if (this == root && root->statistics) return *root->statistics;
    return counters;
}

// Scores the root generator's moves once, drops the illegal ones behind the legal ones and sorts them.
int orderRootMoves(Root_Move_Generator& gen);

// Extension limit by iteration: extensions at plies above it are halved.
int extLimit(int iteration);

// Hooks the driver fills for the game data the search reads; null means none.
// The last move of the game history (false when the history is empty).
extern bool (*gameLastMoveHook)(Move& last);
// The position-learning probe: fills the first 8 bytes of an entry for the key, 1 on a hit.
struct HashEntry;
extern int (*positionLearningProbeHook)(const Board& b, uint64_t key, HashEntry& out);
