// Stopping a search and the master's side of split points. With a pool of one thread no node is ever
// split: split() offers nothing and the helpers' bookkeeping stays empty.

#include "driver/options.h"
#include "search/controller.h"
#include "search/output.h"
#include "search/search.h"

namespace {

int hookHelperCount(const NodeInfo& n) { return n.helperCount; }
void hookLock(NodeInfo& n) { n.splitPoint->lock.lock(); }
void hookUnlock(NodeInfo& n) { n.splitPoint->lock.unlock(); }
Move* hookMoveList(NodeInfo& n) { return n.splitPoint->moves; }

struct HookInstaller {
    HookInstaller() { setSplitPointHooks(SplitPointHooks{hookHelperCount, hookLock, hookUnlock, hookMoveList}); }
};
const HookInstaller installer;

}  // namespace

void RootSearch::terminateSearch() {
    if (controller->verbosity == 3) writeLine("(debug) terminating search");
    terminated.store(1);
    stopIterating.store(1);
    stop.store(1);
    stopAllThreads(this);
}

void stopAllThreads(Search* s) {
    s->stop.store(1);
    if (options.search.ncpus <= 1) return;
    LockGuard<SearchLock> guard(s->lock);
    if (s->controller->verbosity == 3) writeLinef("(debug) stopAllThreads: %d", s->threadInfo ? s->threadInfo->index : 0);
    for (SplitPoint* sp = s->nextSplitPoint; sp != s->splitPoints;) {
        --sp;
        for (int i = 0; i < sp->count; ++i)
            if (sp->threads[i] && sp->threads[i]->search) stopAllThreads(sp->threads[i]->search);
    }
}

int Search::split(Board& b, NodeInfo& node, int ply, int depth) {
    // Helpers join through the parallel search; a pool of one thread has none to offer.
    return 0;
}

void Search::leaveSplitPoint(NodeInfo& node) {
    if (node.helperCount == 0) return;
    if (node.splitPoint && node.splitPoint->count > 0) {
        if (node.cutoffs != 0 || stopped()) stopHelpers(node);
        waitForHelpers(node);
    }
    {
        LockGuard<SearchLock> guard(lock);
        node.splitPoint = nullptr;
        node.helperCount = 0;
        if (nextSplitPoint != splitPoints) --nextSplitPoint;
    }
    if (threadInfo && !threadInfo->event.reset()) writeErrorLine("ResetEvent failed");
}

void Search::waitForHelpers(NodeInfo& node) {
    if (options.search.ncpus <= 1 || !threadInfo) return;
    while (node.splitPoint && node.splitPoint->count > 0) {
        threadInfo->state = ThreadWaiting;
        if (!threadInfo->event.wait()) break;
    }
    threadInfo->state = ThreadWorking;
}

void Search::stopHelpers(NodeInfo& node) {
    LockGuard<SearchLock> guard(lock);
    for (SplitPoint* sp = nextSplitPoint; sp != splitPoints;) {
        --sp;
        for (int i = 0; i < sp->count; ++i)
            if (sp->threads[i] && sp->threads[i]->search) stopAllThreads(sp->threads[i]->search);
        if (sp == node.splitPoint) break;
    }
}
