// Parallel search at split points: offering a node to idle threads, the search of a split point by
// its master and its helpers, the helpers' life, and stopping.

#include "search/smp.h"

#include "board/movegen.h"
#include "eval/evaltables.h"
#include "search/controller.h"
#include "search/node.h"
#include "search/output.h"
#include "search/search.h"
#include "search/threadpool.h"
#include "settings/settings.h"
#include "tablebase/tablebase.h"

void lockSplitPoint(NodeInfo& node) { node.splitPoint->lock.lock(); }
void unlockSplitPoint(NodeInfo& node) { node.splitPoint->lock.unlock(); }

namespace {

int hookHelperCount(const NodeInfo& n) { return n.helperCount; }
Move* hookMoveList(NodeInfo& n) { return n.splitPoint->moves; }

struct HookInstaller {
    HookInstaller() {
        setSplitPointHooks(SplitPointHooks{hookHelperCount, lockSplitPoint, unlockSplitPoint, hookMoveList});
    }
};
const HookInstaller installer;

int helpersAt(SplitPoint* sp) {
    LockGuard<RecursiveLock> guard(sp->lock);
    return sp->count;
}

void resetOwnEvent(ThreadInfo* t) {
    if (t && !t->event.reset()) writeErrorLine("ResetEvent failed");
}

}  // namespace

void RootSearch::terminateSearch() {
    if (controller->verbosity == 3) writeLine("(debug) terminating search");
    terminated.store(1);
    stopIterating.store(1);
    stop.store(1);
    stopAllThreads(this);
}

namespace {

// Sets the stop flag of s and of every search below it. The caller holds the pool's lock: helpers
// join a split point (enlistThread) and leave it (leaveAsHelper) only under that lock, so the tree
// of masters and helpers walked here keeps its shape meanwhile. Each search's lock is taken alone,
// for reading its split-point stack, and released before its helpers are visited: no thread ever
// holds two searches' locks, so no order between them can arise however masters and helpers swap
// roles from one split point to the next.
void stopTree(Search* s) {
    s->stop.store(1);
    Search* helpers[MaxSplitPoints * SplitPoint::Capacity];
    int n = 0;
    {
        LockGuard<SearchLock> guard(s->lock);
        if (s->nextSplitPoint == s->splitPoints) return;
        if (s->controller->verbosity == 3)
            writeLinef("(debug) stopAllThreads: %d", s->threadInfo ? s->threadInfo->index : 0);
        for (SplitPoint* sp = s->nextSplitPoint; sp != s->splitPoints;) {
            --sp;
            for (int i = 0; i < sp->count; ++i)
                if (Search* h = sp->helperSearch(i)) helpers[n++] = h;
        }
    }
    for (int i = 0; i < n; ++i) stopTree(helpers[i]);
}

// The pool's lock for a walk of the tree (none for split points filled by hand without a pool).
struct TreeWalkGuard {
    explicit TreeWalkGuard(const Search* s) : pool(s->controller ? s->controller->threadPool : nullptr) {
        if (pool) pool->lock.lock();
    }
    ~TreeWalkGuard() {
        if (pool) pool->lock.unlock();
    }
    TreeWalkGuard(const TreeWalkGuard&) = delete;
    TreeWalkGuard& operator=(const TreeWalkGuard&) = delete;
    ThreadPool* pool;
};

}  // namespace

void stopAllThreads(Search* s) {
    s->stop.store(1);
    TreeWalkGuard walk(s);
    stopTree(s);
}

void Search::prepareHelper(ThreadInfo* h, const Board& b, NodeInfo& node, int ply, int depth) {
    Search& H = *ThreadPool::helperSearchOf(h);
    H.master = this;
    H.board = b;
    {
        // A stop arriving through this split point may already be reading H's stack.
        LockGuard<SearchLock> guard(H.lock);
        H.nextSplitPoint = &H.splitPoints[0];
    }
    H.stop.store(stop.load());
    H.threadInfo = h;
    H.root = controller->rootSearch;
    NodeInfo& o = H.nodeStack[ply];
    H.currentNodePtr = &o;
    o.ply = ply;
    o.depth = depth;
    o.alpha = node.alpha.load();
    o.childBeta = node.childBeta;
    o.beta = node.beta;
    o.flags = 0;
    o.moveFlags = 0;
    o.cutoffs = 0;
    o.generator = nullptr;
    o.splitPoint = nullptr;
    o.helperCount = 0;
    // No line of an earlier enlistment may reach the master's principal variation.
    o.pvLength = 0;
    if (ply + 1 < MaxPly) H.nodeStack[ply + 1].pvLength = 0;
    if (ply > 0) {
        H.nodeStack[ply - 1].lastMove = nodeStack[ply - 1].lastMove;
        H.nodeStack[ply - 1].moveFlags = nodeStack[ply - 1].moveFlags;
    }
    o.splitNode = &node;
}

int Search::split(Board& b, NodeInfo& node, int ply, int depth) {
    if (stopped()) return 0;
    Move_Generator* gen = node.generator;
    if (!gen) return 0;
    // Nothing left to share (the root's list is served without phases).
    if (gen->index >= gen->count && (gen->phase >= Move_Generator::DonePhase || ply == 0)) return 0;
    if (options.search.use_tablebases &&
        b.material[White].men() + b.material[Black].men() <= tablebaseMen)
        return 0;
    ThreadPool* pool = controller->threadPool;
    if (!pool || !pool->anyIdle(threadInfo)) return 0;

    ThreadInfo* h = pool->enlistThread(this, node);
    if (!h) return 0;
    const int n = gen->prepareForSplit(node);

    ThreadInfo* helpers[SplitPoint::Capacity];
    int k = 0;
    Statistics& st = tally();
    for (;;) {
        helpers[k++] = h;
        ++st.splits;
        prepareHelper(h, b, node, ply, depth);
        if (n - k <= 1 || k >= SplitPoint::Capacity) break;
        h = pool->enlistThread(this, node);
        if (!h) break;
    }
    for (int i = 0; i < k; ++i) startHelper(helpers[i]);

    node.splitNode = &node;
    searchSMP(threadInfo);
    return k;
}

void Search::searchSMP(ThreadInfo* t) {
    Board& b = board;
    NodeInfo& o = *currentNodePtr;
    NodeInfo& sn = *o.splitNode;
    RootSearch& rs = *root;
    Statistics& st = tally();
    const SearchOptions& so = options.search;
    const int p = o.ply;
    const int d = o.depth;
    const int limit = extLimit(rs.iteration);
    (void)t;

    BoardState saved;
    b.saveState(saved);
    const bool inCheck = b.checkStatus() == InCheck;
    if (sn.cutoffs != 0 || stopped()) return;
    Move_Generator& gen = *sn.generator;
    // The move into this node, copied from the master by split.
    const Move below = p > 0 ? (&o - 1)->lastMove : NullMove;

    for (;;) {
        Move m = inCheck ? gen.nextEvasionLocked(sn) : gen.nextMoveLocked(sn);
        if (m.isNull()) break;
        if (m.hasFlag(UsedFlag)) continue;
        if (p == 0 && m.hasFlag(2)) continue;   // a root move already proven lost, as the root pass skips it
        if (m.captured() == King) {
            // The move into the node was illegal: the whole node is void.
            LockGuard<RecursiveLock> guard(sn.splitPoint->lock);
            sn.flags |= IllegalFlag;
            ++sn.cutoffs;
            return;
        }
        ++st.moveCount;
        o.lastMove = m;

        int ext = 0;
        int gc = 0;
        o.moveFlags = 0;
        // A split of the root gets no extension, reduction or pruning.
        if (p > 0) {
            gc = givesCheckPretest(b, m);
            ext = moveExtension(b, m, below, gc, sn, o.moveFlags, st);
            if (ext == PrunedMove) continue;
        }

        b.doMove(m);
        if (!inCheck && !b.wasLegal(m)) {
            b.undoMove(m, saved);
            continue;
        }
        if (p > 0 && gc == 2 && so.extensions_check && b.checkStatus() == InCheck) {
            o.moveFlags |= CheckExtended;
            ++st.checkExtensions;
            ext += 12;
            if (p > limit) ext /= 2;
            ext = intMin(ext, 12);
        }

        const int nd = d + ext;
        int alpha = sn.alpha;
        if (&o != &sn) o.alpha = alpha;   // a helper's own record follows the shared bound
        int s = nd < 12 ? -quiesce(-o.childBeta, -alpha, p + 1, 0) : -search(-o.childBeta, -alpha, p + 1, nd - 12, 0);
        if (s == -IllegalScore) {
            b.undoMove(m, saved);
            continue;
        }
        if (stopped() || sn.cutoffs != 0) {
            b.undoMove(m, saved);
            return;
        }
        alpha = sn.alpha;
        if (alpha < s && s < o.beta && !((&o + 1)->flags & TerminalFlag)) {
            s = nd < 12 ? -quiesce(-o.beta, -(s - 1), p + 1, 0) : -search(-o.beta, -(s - 1), p + 1, nd - 12, 0);
        }
        if ((o.moveFlags & Reduced) && !stopped() && sn.cutoffs == 0 && s >= o.beta) {
            alpha = sn.alpha;
            s = d < 12 ? -quiesce(-o.beta, -alpha, p + 1, 0) : -search(-o.beta, -alpha, p + 1, d - 12, 0);
        }
        b.undoMove(m, saved);
        if (stopped() || sn.cutoffs != 0) break;

        {
            LockGuard<RecursiveLock> guard(sn.splitPoint->lock);
            const int searched = sn.movesSearched;
            if (searched < MaxMoveList) sn.moveList[searched] = m;
            sn.movesSearched = searched + 1;
            if (s > sn.alpha) {
                if (p == 0)
                    rs.updateBestRootMove(b, sn, m, s, &o);
                else
                    updateBestMove(b, sn, o, m, s, p);
            }
            if (s >= 9999 - p) return;
            o.childBeta = sn.alpha + 1;
        }
        if (sn.cutoffs != 0 || stopped()) break;
    }
}

void startHelper(ThreadInfo* t) {
    if (t->helpClaimed.load())
        t->helpReady.store(true, std::memory_order_release);
    else
        t->workReady.store(true, std::memory_order_release);
    signalThread(t);
}

int threadStart(ThreadInfo* t) {
    threadLoop(t);
    return 0;
}

void threadLoop(ThreadInfo* t) {
    for (;;) {
        // Idle unless told to terminate meanwhile; that request is never overwritten.
        if (!t->setStateUnlessTerminating(ThreadIdle)) return;
        // The event may hold a signal meant for no enlistment (the late wake-up from the last helper of a
        // split point this thread has closed as a master); it may then wake the thread while a master that
        // has just enlisted it still sets up its search, or undoes the enlistment. Only the go starts it.
        for (;;) {
            if (!t->event.waitSpinning(t->pool->waitSpinUs())) return;
            const int s = t->state.load();
            if (s == ThreadTerminate) return;
            if (s == ThreadWorking && t->workReady.exchange(false, std::memory_order_acquire)) break;
        }
        Search* s = t->search;
        s->searchSMP(t);
        s->foldCounters();   // the master's totals are complete once its helpers have left
        leaveAsHelper(t, s, t->splitNode.load());
    }
}

void leaveAsHelper(ThreadInfo* t, Search* s, NodeInfo* node) {
    ThreadPool* pool = t->pool;
    LockGuard<Lock> poolGuard(pool->lock);
    Search* master = s->master;
    bool last = false;
    {
        LockGuard<SearchLock> masterGuard(master->lock);
        SplitPoint* sp = node->splitPoint;
        LockGuard<RecursiveLock> spGuard(sp->lock);
        sp->remove(t);
        last = sp->count == 0;
    }
    if (last) signalThread(master->threadInfo);
}

void Search::leaveSplitPoint(NodeInfo& node) {
    if (node.helperCount == 0) return;
    SplitPoint* sp = node.splitPoint;
    if (sp && helpersAt(sp) > 0) {
        if (node.cutoffs != 0 || stopped()) stopHelpers(node);
        waitForHelpers(node);
    }
    {
        LockGuard<SearchLock> guard(lock);
        node.splitPoint = nullptr;
        node.helperCount = 0;
        if (nextSplitPoint != splitPoints) --nextSplitPoint;
    }
    resetOwnEvent(threadInfo);
}

void Search::waitForHelpers(NodeInfo& node) {
    // Depends on the helpers enlisted here, not on the configured thread count.
    if (!threadInfo || node.helperCount == 0) return;
    ThreadInfo* t = threadInfo;
    ThreadPool* pool = controller->threadPool;
    // Only a thread's own search offers it for help; its spare, should it split, just waits.
    const bool offer = pool && t->spare && t->search == this;
    while (node.splitPoint && helpersAt(node.splitPoint) > 0) {
        if (offer) {
            LockGuard<Lock> guard(pool->lock);
            t->waitingAt = node.splitPoint;
            t->setStateUnlessTerminating(ThreadWaiting);
        } else {
            t->setStateUnlessTerminating(ThreadWaiting);
        }
        if (!t->event.waitSpinning(pool ? pool->waitSpinUs() : 0)) break;
        if (offer) {
            bool claimed;
            {
                // From here on nobody can claim this thread: it is no longer waiting.
                LockGuard<Lock> guard(pool->lock);
                t->waitingAt = nullptr;
                int waiting = ThreadWaiting;
                t->state.compare_exchange_strong(waiting, ThreadWorking);
                claimed = t->helpClaimed.load();
            }
            if (claimed) helpWhileWaiting(t);
        }
    }
    t->setStateUnlessTerminating(ThreadWorking);
}

void Search::helpWhileWaiting(ThreadInfo* t) {
    ThreadPool* pool = controller->threadPool;
    // The claim comes before the set-up; the wake-up after it.
    while (!t->helpReady.load(std::memory_order_acquire))
        if (!t->event.waitSpinning(pool->waitSpinUs())) break;
    Search* s = t->spare;
    if (t->helpReady.load(std::memory_order_acquire)) {
        s->searchSMP(t);
        s->foldCounters();
        leaveAsHelper(t, s, t->helpNode.load());
    }
    LockGuard<Lock> guard(pool->lock);
    t->helpReady = false;
    t->helpClaimed = false;
}

void Search::stopHelpers(NodeInfo& node) {
    // The split points opened above node's are younger and close first: their helpers stop too.
    TreeWalkGuard walk(this);
    Search* helpers[MaxSplitPoints * SplitPoint::Capacity];
    int n = 0;
    {
        LockGuard<SearchLock> guard(lock);
        for (SplitPoint* sp = nextSplitPoint; sp != splitPoints;) {
            --sp;
            for (int i = 0; i < sp->count; ++i)
                if (Search* h = sp->helperSearch(i)) helpers[n++] = h;
            if (sp == node.splitPoint) break;
        }
    }
    for (int i = 0; i < n; ++i) stopTree(helpers[i]);
}

void Search::foldCounters() {
    pollBatches = 0;
    RootSearch* rs = root;
    Statistics* shared = rs ? rs->statistics : nullptr;
    if (!shared) return;
    Statistics& c = counters;
    LockGuard<Lock> guard(rs->countersLock);
    auto add = [](auto& to, auto& from) {
        const auto v = from.load();
        if (v != 0) {
            to += v;
            from = 0;
        }
    };
    add(shared->moveCount, c.moveCount);
    add(shared->nodes, c.nodes);
    add(shared->quiescenceNodes, c.quiescenceNodes);
    add(shared->tbProbes, c.tbProbes);
    add(shared->tbHits, c.tbHits);
    add(shared->futilityPrunes, c.futilityPrunes);
    add(shared->nullCutoffs, c.nullCutoffs);
    add(shared->razorings, c.razorings);
    add(shared->checkExtensions, c.checkExtensions);
    add(shared->recaptureExtensions, c.recaptureExtensions);
    add(shared->threatExtensions, c.threatExtensions);
    add(shared->pawnExtensions, c.pawnExtensions);
    add(shared->forcedExtensions, c.forcedExtensions);
    add(shared->hashHits, c.hashHits);
    add(shared->hashInserts, c.hashInserts);
    add(shared->hashProbes, c.hashProbes);
    add(shared->hashReplaces, c.hashReplaces);
    add(shared->hashInsertFails, c.hashInsertFails);
    add(shared->hashEntriesUsed, c.hashEntriesUsed);
    add(shared->splits, c.splits);
    add(shared->polls, c.polls);
    add(shared->threadUsage, c.threadUsage);
}

void RootSearch::resetThreadCounters() {
    ThreadPool* pool = controller ? controller->threadPool : nullptr;
    const int n = pool ? pool->count.load() : 0;
    for (int i = 0; i < n; ++i) {
        if (!pool->slots[i]) continue;
        for (Search* s : {pool->slots[i]->search, pool->slots[i]->spare}) {
            if (!s) continue;
            s->counters.clear();
            s->pollNodes = 0;
            s->pollBatches = 0;
        }
    }
    if (n == 0) {
        counters.clear();
        pollNodes = pollBatches = 0;
    }
}
