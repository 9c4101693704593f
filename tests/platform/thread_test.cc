/*
 * Runs real threads through the wrapper to check waiting for an end, giving up on a wait, and
 * thread identifiers. Results come back through atomics held by shared_ptr, so what a thread
 * writes to stays alive even when the test stops waiting for it. Waits meant to succeed get a
 * limit of 10000, and the one meant to run out gets 50.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace zorvamx::testing {
namespace {

using namespace std::chrono_literals;
using platform::Thread;

// A capture whose destructor is slow: JoinFor must not report the thread
// ended before it has run.
struct SlowToDestroy {
  explicit SlowToDestroy(std::shared_ptr<std::atomic<bool>> destroyed)
      : destroyed(std::move(destroyed)) {}
  ~SlowToDestroy() {
    std::this_thread::sleep_for(200ms);
    destroyed->store(true);
  }
  std::shared_ptr<std::atomic<bool>> destroyed;
};

TEST(ThreadTest, JoinForReturnsOnlyOnceTheBodysCapturesAreGone) {
  for (int round = 0; round < 5; ++round) {
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    auto capture = std::make_shared<SlowToDestroy>(destroyed);
    // The move leaves the test holding no reference, so the slow destructor runs when the last
    // copy of the closure goes, not at the end of this scope.
    std::unique_ptr<Thread> thread = Thread::Start([capture = std::move(capture)] {});
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(thread->JoinFor(10000));
    EXPECT_TRUE(destroyed->load()) << "round " << round;
    EXPECT_TRUE(thread->JoinFor(0));  // still ended
  }
}

TEST(ThreadTest, JoinForGivesUpOnARunningThreadAndTheThreadRunsOn) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<Thread> thread = Thread::Start([release, ended] {
    while (!release->load()) std::this_thread::sleep_for(1ms);
    ended->store(true);
  });
  ASSERT_NE(thread, nullptr);
  EXPECT_FALSE(thread->JoinFor(50));
  thread.reset();  // the handle goes; the thread does not
  release->store(true);
  // With the handle gone nothing can be joined, so the test polls: up to 10000 sleeps of at least
  // 1 ms each, roughly ten seconds before it gives up.
  for (int i = 0; i < 10000 && !ended->load(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(ended->load());
}

TEST(ThreadTest, EachThreadHasItsOwnIdentifier) {
  const uint64_t mine = platform::CurrentThreadId();
  auto theirs = std::make_shared<std::atomic<uint64_t>>(0);
  std::unique_ptr<Thread> thread =
      Thread::Start([theirs] { theirs->store(platform::CurrentThreadId()); });
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->JoinFor(10000));
  EXPECT_NE(theirs->load(), 0u);
  EXPECT_NE(theirs->load(), mine);
  EXPECT_EQ(platform::CurrentThreadId(), mine);
}

}  // namespace
}  // namespace zorvamx::testing
