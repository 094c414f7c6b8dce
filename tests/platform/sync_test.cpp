// Threads, locks, events and the clock.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/platform.h"

TEST(EventTest, SignalWithoutWaiterStaysPendingAndOneWaitConsumesIt) {
  Event e;
  EXPECT_FALSE(e.isSignalled());
  EXPECT_FALSE(e.waitFor(0));
  EXPECT_TRUE(e.signal());
  EXPECT_TRUE(e.signal());  // several signals count as one
  EXPECT_TRUE(e.isSignalled());
  EXPECT_TRUE(e.wait());  // returns at once
  EXPECT_FALSE(e.isSignalled());
  EXPECT_FALSE(e.waitFor(0));
}

TEST(EventTest, ResetClearsAPendingSignal) {
  Event e(true);
  EXPECT_TRUE(e.isSignalled());
  EXPECT_TRUE(e.reset());
  EXPECT_FALSE(e.waitFor(0));
  EXPECT_FALSE(e.waitFor(5));  // time-out, nothing pending
  // "Forever" must not overflow into an instant time-out.
  Thread t;
  t.start([&] {
    sleepMs(20);
    e.signal();
  });
  EXPECT_TRUE(e.waitFor(~uint64_t(0)));
  t.join();
}

TEST(EventTest, WakesAThreadWaitingWithoutLimitAndHandsBackAnAnswer) {
  Event request, answer;
  std::atomic<int> seen{0};
  Thread t;
  ASSERT_TRUE(t.start([&] {
    for (int i = 0; i < 3; ++i) {
      request.wait();
      seen.fetch_add(1);
      answer.signal();
    }
  }));
  for (int i = 1; i <= 3; ++i) {
    request.signal();
    ASSERT_TRUE(answer.waitFor(10000));
    EXPECT_EQ(seen.load(), i);
  }
  EXPECT_TRUE(t.join());
  EXPECT_FALSE(request.isSignalled());
}

// The spinning wait keeps the event's meaning: a pending signal is consumed at once, a reset one is not
// seen, and a signal given during the watch or long after it (when the waiter sleeps) wakes it.
TEST(EventTest, SpinningWaitConsumesSignalsAndWakesBothWhileWatchingAndAsleep) {
  Event e;
  e.signal();
  EXPECT_TRUE(e.waitSpinning(1000));
  EXPECT_FALSE(e.isSignalled());
  e.signal();
  e.reset();
  for (const uint64_t delayMs : {0, 30}) {
    std::atomic<bool> woke{false};
    Thread t;
    ASSERT_TRUE(t.start([&] {
      e.waitSpinning(2000);  // 2 ms watch: the first signal comes within it, the second after it
      woke = true;
    }));
    sleepMs(delayMs);
    e.signal();
    EXPECT_TRUE(t.join());
    EXPECT_TRUE(woke.load());
    EXPECT_FALSE(e.isSignalled());
  }
}

TEST(ThreadTest, StartJoinAndMisuse) {
  Thread t;
  EXPECT_FALSE(t.running());
  EXPECT_FALSE(t.join());  // nothing to join
  Event go;
  int value = 0;
  ASSERT_TRUE(t.start([&] {
    go.wait();
    value = 42;
  }));
  EXPECT_TRUE(t.running());
  EXPECT_FALSE(t.start([] {}));  // already running one
  go.signal();
  EXPECT_TRUE(t.join());
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(t.running());
  EXPECT_TRUE(t.start([&] { value = 7; }));  // reusable after join
  EXPECT_TRUE(t.join());
  EXPECT_EQ(value, 7);
}

TEST(LockTest, RecursiveLockIsReenteredByItsOwnerAndHeldAgainstOthers) {
  RecursiveLock l;
  l.lock();
  {
    LockGuard<RecursiveLock> again(l);  // same thread, no deadlock
    std::atomic<int> otherGot{-1};
    Thread t;
    t.start([&] { otherGot = l.tryLock() ? 1 : 0; });
    t.join();
    EXPECT_EQ(otherGot.load(), 0);
  }
  // Still held once.
  {
    std::atomic<int> otherGot{-1};
    Thread t;
    t.start([&] { otherGot = l.tryLock() ? 1 : 0; });
    t.join();
    EXPECT_EQ(otherGot.load(), 0);
  }
  l.unlock();
  std::atomic<int> otherGot{-1};
  Thread t;
  t.start([&] {
    otherGot = l.tryLock() ? 1 : 0;
    if (otherGot) l.unlock();
  });
  t.join();
  EXPECT_EQ(otherGot.load(), 1);
}

TEST(LockTest, PlainLockKeepsCountersExact) {
  Lock l;
  long counter = 0;
  const int threads = 4, rounds = 20000;
  Thread pool[threads];
  for (auto& t : pool)
    t.start([&] {
      for (int i = 0; i < rounds; ++i) {
        LockGuard<Lock> g(l);
        ++counter;
      }
    });
  for (auto& t : pool) t.join();
  EXPECT_EQ(counter, long(threads) * rounds);
  EXPECT_TRUE(l.tryLock());
  EXPECT_FALSE([&] {
    bool got = false;
    Thread t;
    t.start([&] { got = l.tryLock(); });
    t.join();
    return got;
  }());
  l.unlock();
}

TEST(ClockTest, TickCountNeverGoesBackAndFollowsSleeps) {
  uint64_t last = tickCount();
  for (int i = 0; i < 100000; ++i) {
    uint64_t now = tickCount();
    ASSERT_GE(now, last);
    last = now;
  }
  uint64_t before = tickCount();
  sleepMs(15);
  EXPECT_GE(tickCount() - before, 15u);
  // Counted from process start: small enough for int centiseconds.
  EXPECT_LT(tickCount() / 10, uint64_t(1) << 31);
}
