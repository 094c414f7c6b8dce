// Threads, events, clock.
#include "platform/platform.h"

#include <chrono>
#include <thread>

// Builds threads, events and a clock on the standard library. An Event's state is signalled_,
// which signal(), reset() and the waits change under mutex_ along with pending_, the copy that
// waitSpinning() polls without the lock. Ticks count from one start time held for the whole
// process.
bool Thread::start(std::function<void()> fn) {
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread(std::move(fn));
  } catch (const std::system_error&) {
    // thread_ is still empty here, so a later start() may try again.
    return false;
  }
  return true;
}

bool Thread::join() {
  if (!thread_.joinable()) return false;
  if (thread_.get_id() == std::this_thread::get_id()) return false;  // would deadlock
  thread_.join();
  return true;
}

Thread::~Thread() {
  if (thread_.joinable()) {
    // A thread cannot join itself, and destroying a joinable std::thread ends the process, so this
    // case detaches.
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
}

bool Event::signal() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    signalled_ = true;
    pending_.store(true, std::memory_order_release);
  }
  cond_.notify_one();
  return true;
}

bool Event::reset() {
  std::lock_guard<std::mutex> g(mutex_);
  signalled_ = false;
  pending_.store(false, std::memory_order_relaxed);
  return true;
}

bool Event::wait() {
  std::unique_lock<std::mutex> g(mutex_);
  // The predicate covers both spurious wake-ups and a signal given before the wait began.
  cond_.wait(g, [this] { return signalled_; });
  signalled_ = false;
  pending_.store(false, std::memory_order_relaxed);
  return true;
}

bool Event::waitSpinning(uint64_t spinUs) {
  if (spinUs > 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spinUs);
    int polls = 0;
    while (!pending_.load(std::memory_order_acquire)) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      // The clock is read only at polls 64, 128 and so on, which keeps the loop cheap.
      if ((++polls & 63) == 0) {
        if (std::chrono::steady_clock::now() >= until) break;
        // On a machine with every core busy the watch must not keep a working thread from its core.
        std::this_thread::yield();
      }
    }
  }
  // The watch consumes nothing. wait() takes the signal under the lock, and blocks if time ran out
  // or another waiter took it first.
  return wait();
}

bool Event::waitFor(uint64_t ms) {
  // Beyond a few decades the clock arithmetic would overflow: that is waiting without limit.
  if (ms >= (uint64_t(1) << 40)) return wait();
  std::unique_lock<std::mutex> g(mutex_);
  // On time-out the predicate is tested once more, so a signal arriving at the last moment still
  // counts.
  if (!cond_.wait_for(g, std::chrono::milliseconds(ms), [this] { return signalled_; })) return false;
  signalled_ = false;
  pending_.store(false, std::memory_order_relaxed);
  return true;
}

bool Event::isSignalled() {
  std::lock_guard<std::mutex> g(mutex_);
  return signalled_;
}

namespace {
// Function-local so a tick read during static initialisation is still correct.
std::chrono::steady_clock::time_point clockStart() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}
// Fixes the start during static initialisation instead of at the first tickCount() call.
const bool clockStarted = (clockStart(), true);
}  // namespace

uint64_t tickCount() {
  auto d = std::chrono::steady_clock::now() - clockStart();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void sleepMs(uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
