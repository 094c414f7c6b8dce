#pragma once
// The search threads: one record per thread slot, the pool that owns them.

#include <atomic>

#include "platform/platform.h"

class Search;
class SearchController;
struct NodeInfo;
struct SplitPoint;

constexpr int MaxPoolThreads = 16;

enum ThreadState { ThreadIdle = 0, ThreadWorking = 1, ThreadWaiting = 2, ThreadTerminate = 3 };

class ThreadPool;

struct ThreadInfo {
    explicit ThreadInfo(int index);
    virtual ~ThreadInfo();
    ThreadInfo(const ThreadInfo&) = delete;
    ThreadInfo& operator=(const ThreadInfo&) = delete;

    std::atomic<int> state{ThreadIdle};
    Search* search = nullptr;
    std::atomic<NodeInfo*> splitNode{nullptr};
    ThreadPool* pool = nullptr;
    // A second search for this thread, with the first one's caches: used while the thread waits as a
    // master and helps one of its own helpers. The waiting split point is offered (under the pool's
    // lock) in waitingAt; a claim for help sets helpClaimed, and helpReady once the spare is set up.
    Search* spare = nullptr;
    std::atomic<SplitPoint*> waitingAt{nullptr};
    std::atomic<bool> helpClaimed{false};
    std::atomic<bool> helpReady{false};
    std::atomic<NodeInfo*> helpNode{nullptr};   // the split node the spare serves
    // An idle thread enlisted for a split point starts when this is set, once its search is set up
    // (helpReady is the spare's): a wake-up alone proves nothing, for the event may hold a stray signal.
    std::atomic<bool> workReady{false};
    Thread thread;            // not started for slot 0, the calling thread
    Event event;              // auto-reset, not signalled at first
    int index = 0;

    // Moves to `next` unless the thread has been told to terminate; false when it has.
    bool setStateUnlessTerminating(int next);
    bool terminating() const { return state.load() == ThreadTerminate; }
};

// Wakes a thread; prints "error: SetEvent" when that fails.
void signalThread(ThreadInfo* t);

class ThreadPool {
public:
    ThreadPool(SearchController* controller, int count);
    virtual ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    Lock lock;
    ThreadInfo* slots[MaxPoolThreads] = {};
    std::atomic<int> count{0};

    ThreadInfo* mainThread() const { return slots[0]; }
    // Grows or shrinks the pool to n threads (1..16) in one call. Between searches only.
    void resize(int n, SearchController* controller);
    void clearHashTables();
    // Number of threads in the working state.
    int workingThreads() const;
    // Whether some thread other than `self` waits idle for work (a hint: no lock is taken).
    bool anyIdle(const ThreadInfo* self) const;
    // Takes an idle thread for the split point of `node`, opening one on the master when the node has none.
    // A master waiting at a split point that the enlisting thread helps qualifies too: it then works with
    // its spare search (see helperSearchOf).
    ThreadInfo* enlistThread(Search* master, NodeInfo& node);
    // The search an enlisted thread works with.
    static Search* helperSearchOf(ThreadInfo* t);
    // How long a thread that waits for work or for its helpers first watches its event before it
    // sleeps: none when the threads outnumber the processors, where the watching would slow the others.
    uint64_t waitSpinUs() const;
    // Ends every helper thread and releases its search (the root search stays).
    void shutdownThreads();

private:
    bool addThread(SearchController* controller);
    // Ends the threads of slots from..count-1 and releases them; count becomes `from`.
    void releaseThreads(int from);
};
