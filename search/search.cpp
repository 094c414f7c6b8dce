// Construction of the per-thread search and the root search, the node stack and its records.

#include "search/search.h"

#include "eval/evaltables.h"
#include "search/controller.h"
#include "search/history.h"
#include "search/statistics.h"
#include "search/threadpool.h"

// Builds the search objects and keeps the bookkeeping for their node stack, with the node search
// itself left to searchNode. Each call of search steps currentNodePtr to the next record, fills
// it, runs searchNode and steps back, so the child's record can still be read by updatePV.
// SplitPoint keeps its helpers in two parallel arrays packed from index 0.
bool (*gameLastMoveHook)(Move& last) = nullptr;
int (*positionLearningProbeHook)(const Board& b, uint64_t key, HashEntry& out) = nullptr;

// Leaves pv, pvLength, ply, depth and moveList untouched; search sets pvLength, ply and depth on
// entry.
void NodeInfo::reset() {
    staticEval = InvalidScore;
    score = alpha = beta = childBeta = 0;
    cutoffs = movesSearched = flags = nullThreats = 0;
    bestMove = NullMove;
    lastMove = NullMove;
    moveFlags = 0;
    prunedCount = 0;
    generator = nullptr;
    splitNode = nullptr;
    splitPoint = nullptr;
    helperCount = 0;
}

bool SplitPoint::contains(const ThreadInfo* t) const {
    const int n = count.load(std::memory_order_relaxed);
    for (int i = 0; i < n && i < Capacity; ++i)
        if (threads[i].load(std::memory_order_relaxed) == t) return true;
    return false;
}

Search* SplitPoint::helperSearch(int i) const {
    if (searches[i]) return searches[i];
    const ThreadInfo* t = threads[i].load();
    return t ? t->search : nullptr;
}

// A duplicate thread or a full split point is ignored silently, so the caller gets no sign of it.
void SplitPoint::add(ThreadInfo* t, Search* s) {
    const int n = count;
    if (contains(t) || n >= capacity) return;
    threads[n] = t;
    searches[n] = s;
    count = n + 1;
}

void SplitPoint::remove(const ThreadInfo* t) {
    const int n = count;
    for (int i = 0; i < n; ++i) {
        if (threads[i] != t) continue;
        // Closes the gap, since contains and add rely on slots 0 to count - 1 being filled:
        // removing index 0 of 3 moves 1 to 0 and 2 to 1.
        for (int j = i + 1; j < n; ++j) {
            threads[j - 1] = threads[j].load();
            searches[j - 1] = searches[j];
        }
        threads[n - 1] = nullptr;
        searches[n - 1] = nullptr;
        count = n - 1;
        return;
    }
}

// ownCaches_ is declared before caches, so it exists when the reference binds to it.
Search::Search(SearchController* ctl, ThreadInfo* info, EvalCaches* borrowedCaches)
    : ownCaches_(borrowedCaches ? nullptr : new EvalCaches),
      caches(borrowedCaches ? *borrowedCaches : *ownCaches_),
      master(this), controller(ctl), root(ctl ? ctl->rootSearch : nullptr), threadInfo(info) {
    for (NodeInfo& n : nodeStack) {
        n.reset();
        n.pvLength = 0;
        n.pv[0] = NullMove;
    }
    currentNodePtr = &nodeStack[0];
    nextSplitPoint = &splitPoints[0];
    initEvalTables();
    // EvalCaches fills its arrays as at a fresh start when it is built.
}

Search::~Search() = default;

void Search::clearHashTables() {
    currentNodePtr = &nodeStack[0];
    master = this;
    for (NodeInfo& n : nodeStack) n.reset();
    // With borrowed caches this empties the lender's too.
    caches.clear();
}

void Search::updatePV(Move m, int ply) {
    NodeInfo& n = *currentNodePtr;
    const NodeInfo& c = *(currentNodePtr + 1);
    // Lines are indexed by ply from the root: at ply 2 with a child length of 3, entries 3 to 5
    // are copied and the length becomes 4.
    n.pv[ply] = m;
    int len = c.pvLength;
    // At ply 62 a child length of 3 is cut to 1, which fills the last slot, 63.
    if (ply + 1 + len > MaxPly) len = MaxPly - ply - 1;
    if (len < 0) len = 0;
    for (int i = 0; i < len; ++i) n.pv[ply + 1 + i] = c.pv[ply + 1 + i];
    n.pvLength = len + 1;
}

int Search::search(int alpha, int beta, int ply, int depth, int flags) {
    NodeInfo* parent = currentNodePtr;
    NodeInfo& n = *++currentNodePtr;
    n.score = alpha;
    n.alpha = alpha;
    n.childBeta = beta;
    n.beta = beta;
    n.bestMove = NullMove;
    n.flags = flags;
    n.movesSearched = 0;
    n.ply = ply;
    n.depth = depth;
    n.splitPoint = nullptr;
    n.cutoffs = 0;
    // A node that never calls updatePV thus hands its parent an empty line.
    n.pvLength = 0;
    const int result = searchNode();
    currentNodePtr = parent;
    return result;
}

RootSearch::RootSearch(SearchController* ctl, ThreadInfo* info) : Search(ctl, info) {
    clearMoveTables();
    if (ctl) ctl->rootSearch = this;
    // The base constructor took root from the controller before this object was registered there,
    // so it is set again.
    root = this;
    master = this;
    for (Move& m : excludedMoves) m = NullMove;
    for (Move& m : rootMoves) m = NullMove;
}

RootSearch::~RootSearch() = default;

void RootSearch::clearHashTables() {
    clearMoveTables();
    Search::clearHashTables();
}
