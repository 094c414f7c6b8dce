#pragma once
// A lock for the tables every search thread touches at nearly every node.

#include <atomic>
#include <thread>

// Held for a few dozen instructions at a time: a short spin serves it far better than a lock that
// puts the waiting thread to sleep and wakes it through the system.
class SpinLock {
public:
    void lock() {
        int spins = 0;
        while (flag_.exchange(true, std::memory_order_acquire)) {
            while (flag_.load(std::memory_order_relaxed)) {
                if (++spins > 1000) {
                    std::this_thread::yield();
                    spins = 0;
                }
            }
        }
    }
    void unlock() { flag_.store(false, std::memory_order_release); }
    bool tryLock() { return !flag_.exchange(true, std::memory_order_acquire); }

private:
    std::atomic<bool> flag_{false};
};
