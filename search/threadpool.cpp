#include "search/threadpool.h"

#include <algorithm>
#include <thread>

#include "search/controller.h"
#include "search/output.h"
#include "search/search.h"
#include "search/smp.h"

ThreadInfo::ThreadInfo(int i) : index(i) {}

ThreadInfo::~ThreadInfo() = default;

bool ThreadInfo::setStateUnlessTerminating(int next) {
    int s = state.load();
    while (s != ThreadTerminate) {
        if (state.compare_exchange_weak(s, next)) return true;
    }
    return false;
}

void signalThread(ThreadInfo* t) {
    if (!t->event.signal()) writeErrorLine("error: SetEvent");
}

ThreadPool::ThreadPool(SearchController* controller, int n) {
    n = std::clamp(n, 1, MaxPoolThreads);
    ThreadInfo* main = new ThreadInfo(0);
    main->pool = this;
    slots[0] = main;
    RootSearch* root = new RootSearch(controller, main);
    main->search = root;
    root->threadInfo = main;
    main->spare = new Search(controller, main, &root->caches);
    count = 1;
    LockGuard<Lock> guard(lock);
    while (count < n && addThread(controller)) {
    }
}

// Caller holds the pool's lock.
bool ThreadPool::addThread(SearchController* controller) {
    const int i = count;
    if (i >= MaxPoolThreads) return false;
    ThreadInfo* t = new ThreadInfo(i);
    t->pool = this;
    // Not idle until its loop says so: nobody may enlist it before it waits.
    t->state = ThreadWorking;
    Search* s = new Search(controller, t);
    t->search = s;
    s->threadInfo = t;
    t->spare = new Search(controller, t, &s->caches);
    slots[i] = t;
    if (!t->thread.start([t] { threadStart(t); })) {
        slots[i] = nullptr;
        delete t->spare;
        delete s;
        delete t;
        return false;
    }
    count = i + 1;
    return true;
}

void ThreadPool::releaseThreads(int from) {
    ThreadInfo* leaving[MaxPoolThreads];
    int n = 0;
    {
        LockGuard<Lock> guard(lock);
        const int c = count;
        for (int i = from; i < c; ++i) {
            ThreadInfo* t = slots[i];
            if (!t) continue;
            // Whatever it is doing, it ends at its next look at the state, and the signal
            // reaches it even when it is just about to wait.
            t->state = ThreadTerminate;
            signalThread(t);
            leaving[n++] = t;
        }
        if (c > from) count = from;
    }
    // Joined without the lock: a helper leaving a split point takes it.
    for (int i = 0; i < n; ++i) leaving[i]->thread.join();
    // A helper that has just signalled its master held the lock while doing so.
    LockGuard<Lock> guard(lock);
    for (int i = 0; i < n; ++i) {
        ThreadInfo* t = leaving[i];
        slots[t->index] = nullptr;
        delete t->spare;
        delete t->search;
        delete t;
    }
}

void ThreadPool::resize(int n, SearchController* controller) {
    if (n <= 0 || n > MaxPoolThreads || n == count) return;
    if (n > count) {
        LockGuard<Lock> guard(lock);
        while (count < n && addThread(controller)) {
        }
    } else {
        releaseThreads(n);
    }
}

void ThreadPool::shutdownThreads() { releaseThreads(1); }

ThreadPool::~ThreadPool() {
    shutdownThreads();
    for (int i = 1; i < MaxPoolThreads; ++i) {
        delete slots[i];
        slots[i] = nullptr;
    }
    if (slots[0]) delete slots[0]->spare;
    delete slots[0];
    slots[0] = nullptr;
}

void ThreadPool::clearHashTables() {
    const int n = count;
    for (int i = 0; i < n; ++i)
        if (slots[i] && slots[i]->search) slots[i]->search->clearHashTables();
}

uint64_t ThreadPool::waitSpinUs() const {
    // A split's subtree takes a millisecond or so: a helper is usually wanted again within that.
    static const unsigned processors = std::thread::hardware_concurrency();
    return processors != 0 && unsigned(count.load()) <= processors ? 1000 : 0;
}

int ThreadPool::workingThreads() const {
    int working = 0;
    const int n = count;
    for (int i = 0; i < n; ++i)
        if (slots[i] && slots[i]->state == ThreadWorking) ++working;
    return working;
}

bool ThreadPool::anyIdle(const ThreadInfo* self) const {
    const int n = count;
    for (int i = 0; i < n; ++i) {
        const ThreadInfo* t = slots[i];
        if (!t || t == self) continue;
        const int s = t->state.load(std::memory_order_relaxed);
        if (s == ThreadIdle) return true;
        if (s == ThreadWaiting && self) {
            const SplitPoint* w = t->waitingAt.load(std::memory_order_relaxed);
            if (w && w->contains(self)) return true;
        }
    }
    return false;
}

Search* ThreadPool::helperSearchOf(ThreadInfo* t) { return t->helpClaimed.load() ? t->spare : t->search; }

ThreadInfo* ThreadPool::enlistThread(Search* master, NodeInfo& node) {
    LockGuard<Lock> poolGuard(lock);
    const int n = count;
    for (int i = 0; i < n; ++i) {
        ThreadInfo* t = slots[i];
        if (!t || t == master->threadInfo) continue;
        // Only an idle thread changes hands, and only here, under the pool's lock. A waiting master may
        // help a thread that helps it: its own split point cannot close before that thread's does.
        int expected = ThreadIdle;
        bool helping = false;
        if (!t->state.compare_exchange_strong(expected, ThreadWorking)) {
            if (expected != ThreadWaiting || !t->spare || t->helpClaimed.load()) continue;
            const SplitPoint* w = t->waitingAt.load();
            if (!w || !w->contains(master->threadInfo)) continue;
            if (!t->state.compare_exchange_strong(expected, ThreadWorking)) continue;
            helping = true;
        }
        LockGuard<SearchLock> masterGuard(master->lock);
        SplitPoint* sp = node.splitPoint;
        if (!sp) {
            if (master->nextSplitPoint >= master->splitPoints + MaxSplitPoints) {
                t->setStateUnlessTerminating(helping ? ThreadWaiting : ThreadIdle);
                return nullptr;
            }
            sp = master->nextSplitPoint++;
            node.splitPoint = sp;
        }
        LockGuard<RecursiveLock> spGuard(sp->lock);
        if (helping) {
            t->waitingAt = nullptr;
            t->helpReady = false;
            t->helpClaimed = true;
        }
        sp->add(t, helperSearchOf(t));
        ++node.helperCount;
        (helping ? t->helpNode : t->splitNode) = &node;
        if (master->threadInfo && !master->threadInfo->event.reset()) writeErrorLine("ResetEvent failed");
        return t;
    }
    return nullptr;
}
