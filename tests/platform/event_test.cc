/*
 * Checks an event that stays signalled until it is reset: its starting state, its persistence
 * across waits, the release of several threads by one Set, and the time-out of a bounded wait.
 * Only the release test starts threads; there a second event reports that the last waiter got
 * through.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/thread.h"

namespace zorvamx::platform_test {
namespace {

using platform::Event;
using platform::Thread;
using platform::WaitResult;

TEST(EventTest, StartsInTheRequestedState) {
  for (bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "created signalled" : "created clear");
    std::unique_ptr<Event> event = Event::Create(signalled);
    ASSERT_NE(event, nullptr);
    // A signalled event must satisfy even a zero wait; a clear one gets 50 ms, so a signal
    // arriving slightly late also fails.
    EXPECT_EQ(event->WaitFor(signalled ? 0 : 50),
              signalled ? WaitResult::kSignalled : WaitResult::kTimedOut);
  }
}

TEST(EventTest, StaysSignalledUntilReset) {
  std::unique_ptr<Event> event = Event::Create(false);
  ASSERT_NE(event, nullptr);
  event->Set();
  EXPECT_EQ(event->WaitFor(0), WaitResult::kSignalled);
  EXPECT_EQ(event->Wait(), WaitResult::kSignalled);  // a wait does not consume it
  event->Reset();
  EXPECT_EQ(event->WaitFor(50), WaitResult::kTimedOut);
}

TEST(EventTest, SetReleasesEveryWaiter) {
  std::unique_ptr<Event> event = Event::Create(false);
  std::unique_ptr<Event> allDone = Event::Create(false);
  ASSERT_NE(event, nullptr);
  ASSERT_NE(allDone, nullptr);
  constexpr int kWaiters = 4;
  std::atomic<int> released{0};
  std::vector<std::unique_ptr<Thread>> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.push_back(Thread::Start([&] {
      // Each increment yields a distinct count, so only the thread that reaches 4 sets allDone.
      if (event->Wait() == WaitResult::kSignalled && ++released == kWaiters) allDone->Set();
    }));
    ASSERT_NE(threads.back(), nullptr);
  }
  // Threads that have not reached Wait yet still pass, because the event stays set.
  event->Set();
  EXPECT_EQ(allDone->WaitFor(5000), WaitResult::kSignalled);
  for (auto& thread : threads) EXPECT_TRUE(thread->JoinFor(5000));
  EXPECT_EQ(released.load(), kWaiters);
}

TEST(EventTest, BoundedWaitEndsWithoutASignal) {
  std::unique_ptr<Event> event = Event::Create(false);
  ASSERT_NE(event, nullptr);
  int64_t start = platform::PerformanceCounter();
  EXPECT_EQ(event->WaitFor(100), WaitResult::kTimedOut);
  // Ticks divided by ticks per second, times 1000: 200 ticks at 2000 per second make 100 ms.
  double waitedMs = 1000.0 * static_cast<double>(platform::PerformanceCounter() - start) /
                    static_cast<double>(platform::PerformanceFrequency());
  // Loose: only that the bound is a bound and not zero.
  EXPECT_GE(waitedMs, 50.0);
  EXPECT_LT(waitedMs, 5000.0);
}

}  // namespace
}  // namespace zorvamx::platform_test
