// What a change request signals: auto-reset, woken from any thread, and
// shared by many waiting threads without losing a change.
#include "platform/change_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/scratch_fixture.h"
#include "platform/thread.h"

namespace zorvamx::platform_test {
namespace {

using platform::ChangeSignal;
using platform::Event;
using platform::KeyAccess;
using platform::RegistryKey;
using platform::Thread;
using platform::WaitResult;

// Bound for a whole multi-threaded outcome; only a hang reaches it.
constexpr uint32_t kOutcomeMs = 60000;

TEST(ChangeSignalTest, AWaitTakesTheSignal) {
  std::unique_ptr<ChangeSignal> signal = ChangeSignal::Create();
  ASSERT_NE(signal, nullptr);
  EXPECT_EQ(signal->WaitFor(0), WaitResult::kTimedOut);
  signal->Set();
  signal->Set();  // two before a wait are one
  EXPECT_EQ(signal->WaitFor(0), WaitResult::kSignalled);
  EXPECT_EQ(signal->WaitFor(0), WaitResult::kTimedOut);
  signal->Set();
  EXPECT_EQ(signal->Wait(), WaitResult::kSignalled);
  EXPECT_EQ(signal->WaitFor(0), WaitResult::kTimedOut);
}

TEST(ChangeSignalTest, WhatCameBeforeSetIsSeenAfterTheWait) {
  std::unique_ptr<ChangeSignal> signal = ChangeSignal::Create();
  ASSERT_NE(signal, nullptr);
  int published = 0;  // plain memory: the signal alone orders it
  std::unique_ptr<Thread> setter = Thread::Start([&] {
    published = 42;
    signal->Set();
  });
  ASSERT_NE(setter, nullptr);
  ASSERT_EQ(signal->Wait(), WaitResult::kSignalled);
  EXPECT_EQ(published, 42);
  EXPECT_TRUE(setter->JoinFor(kOutcomeMs));
}

// Several threads on one signal, as on an auto-reset event: each Set
// releases one of them, and none is left asleep once every Set is taken.
class ChangeSignalSharedTest : public ScratchTest {};

TEST_F(ChangeSignalSharedTest, EachSetReleasesOneWaiter) {
  constexpr int kWaiters = 3;
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  std::unique_ptr<ChangeSignal> signal = ChangeSignal::Create();
  ASSERT_TRUE(key && signal);
  // Armed, so that (on Linux) the waiters also poll the change queue.
  ASSERT_TRUE(key.RequestChangeNotification(*signal));
  std::atomic<int> released{0};
  std::vector<std::unique_ptr<Thread>> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.push_back(Thread::Start([&signal, &released] {
      if (signal->WaitFor(kOutcomeMs) == WaitResult::kSignalled) ++released;
    }));
    ASSERT_NE(threads.back(), nullptr);
  }
  for (int set = 1; set <= kWaiters; ++set) {
    signal->Set();
    // Two Sets before a wait takes one would be one.
    for (uint32_t waited = 0; released.load() < set && waited < kOutcomeMs; ++waited) {
      platform::SleepMilliseconds(1);
    }
    EXPECT_EQ(released.load(), set);
    if (released.load() < set) break;  // a waiter left asleep: it ends on its time-out
  }
  // The waits are bounded, so the threads end before the locals go.
  for (auto& thread : threads) EXPECT_TRUE(thread->JoinFor(kOutcomeMs + 10000));
  EXPECT_EQ(released.load(), kWaiters);
}

// A Set from another thread wakes the waiter wherever it sleeps: on its own
// signal, or (on Linux) reading the change queue for every waiter.
struct WakeCase {
  const char* label;
  bool armed;         // the waiter's key has a request pending
  bool otherWaiting;  // another armed thread waits meanwhile
};

class ChangeSignalWakeTest : public ScratchTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(ChangeSignalWakeTest, SetFromAnotherThreadWakesTheWaiter) {
  const WakeCase& c = GetParam();
  ASSERT_TRUE(platform::CreateKey(Key(L"Mine")));
  ASSERT_TRUE(platform::CreateKey(Key(L"Other")));
  // Rounds, so that the waiters meet the Set in different states.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    struct Waiting {
      RegistryKey key;
      std::unique_ptr<ChangeSignal> signal = ChangeSignal::Create();
      std::unique_ptr<Event> woke = Event::Create(false);
      std::atomic<WaitResult> result{WaitResult::kFailed};
      std::unique_ptr<Thread> thread;
    };
    auto start = [&](Waiting& w, const wchar_t* name, bool armed) {
      w.key = RegistryKey::Open(Key(name), KeyAccess::kRead);
      ASSERT_TRUE(w.key);
      ASSERT_NE(w.signal, nullptr);
      if (armed) {
        ASSERT_TRUE(w.key.RequestChangeNotification(*w.signal));
      }
      w.thread = Thread::Start([&w] {
        w.result = w.signal->Wait();
        w.woke->Set();
      });
      ASSERT_NE(w.thread, nullptr);
    };
    Waiting other, mine;
    if (c.otherWaiting) start(other, L"Other", true);
    start(mine, L"Mine", c.armed);
    mine.signal->Set();
    EXPECT_EQ(mine.woke->WaitFor(kSignalMs), WaitResult::kSignalled);
    EXPECT_TRUE(mine.thread->JoinFor(kOutcomeMs));
    EXPECT_EQ(mine.result.load(), WaitResult::kSignalled);
    if (c.otherWaiting) {
      other.signal->Set();
      EXPECT_TRUE(other.thread->JoinFor(kOutcomeMs));
      EXPECT_EQ(other.result.load(), WaitResult::kSignalled);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Waiters, ChangeSignalWakeTest,
                         ::testing::Values(WakeCase{"NothingArmed", false, false},
                                           WakeCase{"Armed", true, false},
                                           WakeCase{"ArmedBesideAnotherWaiter", true, true},
                                           WakeCase{"UnarmedBesideAnotherWaiter", false, true}),
                         [](const ::testing::TestParamInfo<WakeCase>& info) {
                           return info.param.label;
                         });

// Many threads, each watching a key through a handle of its own, while one
// writer changes every key in turn: every thread sees its key's last value,
// so no change was lost between two requests, whichever thread read it.
struct SharedWaitCase {
  const char* label;
  int keys;
  int handlesPerKey;  // each on a thread of its own
  uint32_t changes;   // per key
  uint32_t waitMs;    // 0: Wait(); else WaitFor in a loop, so waits also end on time-outs
};

class ChangeSignalSharedWaitTest : public ScratchTest,
                                   public ::testing::WithParamInterface<SharedWaitCase> {};

TEST_P(ChangeSignalSharedWaitTest, EveryThreadSeesItsKeysLastChange) {
  const SharedWaitCase& c = GetParam();
  std::vector<std::wstring> paths;
  for (int k = 0; k < c.keys; ++k) {
    paths.push_back(Key(L"K" + std::to_wstring(k)));
    WriteDword(paths.back(), L"V", 0);
  }
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::unique_ptr<Event> allReady = Event::Create(false);
  ASSERT_NE(allReady, nullptr);
  const int watchers = c.keys * c.handlesPerKey;
  std::vector<std::unique_ptr<Thread>> threads;
  for (int t = 0; t < watchers; ++t) {
    const std::wstring path = paths[t % c.keys];
    threads.push_back(Thread::Start([&c, &ready, &failures, &allReady, watchers, path] {
      RegistryKey key = RegistryKey::Open(path, KeyAccess::kRead);
      std::unique_ptr<ChangeSignal> signal = ChangeSignal::Create();
      bool armed = key && signal && key.RequestChangeNotification(*signal);
      if (++ready == watchers) allReady->Set();
      if (!armed) {
        ++failures;
        return;
      }
      const int64_t giveUp =
          platform::PerformanceCounter() + platform::PerformanceFrequency() * (kOutcomeMs / 1000);
      while (platform::PerformanceCounter() < giveUp) {
        WaitResult waited = c.waitMs == 0 ? signal->Wait() : signal->WaitFor(c.waitMs);
        if (waited == WaitResult::kTimedOut) continue;
        // Renewed before reading, as the monitor does.
        if (waited != WaitResult::kSignalled || !key.RequestChangeNotification(*signal)) break;
        uint32_t value = 0, size = sizeof value;
        if (key.QueryValue(L"V", nullptr, &value, &size) && value == c.changes) return;
      }
      ++failures;
    }));
    ASSERT_NE(threads.back(), nullptr);
  }
  ASSERT_EQ(allReady->WaitFor(kOutcomeMs), WaitResult::kSignalled);
  std::vector<RegistryKey> writers;
  for (const std::wstring& path : paths)
    writers.push_back(RegistryKey::Open(path, KeyAccess::kWrite));
  for (uint32_t i = 1; i <= c.changes; ++i) {
    for (const RegistryKey& writer : writers) ASSERT_TRUE(writer.SetDword(L"V", i));
  }
  for (auto& thread : threads) EXPECT_TRUE(thread->JoinFor(kOutcomeMs + 10000));
  EXPECT_EQ(failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Waiters, ChangeSignalSharedWaitTest,
                         ::testing::Values(SharedWaitCase{"TwoKeys", 2, 1, 300, 0},
                                           SharedWaitCase{"SixteenKeys", 16, 1, 60, 0},
                                           SharedWaitCase{"ShortTimedWaits", 8, 1, 60, 1},
                                           SharedWaitCase{"SeveralHandlesPerKey", 4, 4, 60, 0},
                                           SharedWaitCase{"SeveralHandlesShortWaits", 4, 3, 60, 2}),
                         [](const ::testing::TestParamInfo<SharedWaitCase>& info) {
                           return info.param.label;
                         });

}  // namespace
}  // namespace zorvamx::platform_test
