#include "monitor/registry_key_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "monitor/registry_value_changed_observer.h"
#include "monitor/elapsed_seconds.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "platform/tooling/registry_admin.h"
#include "platform/tooling/scratch_registry.h"
#include "support/call_hold.h"
#include "support/fake_clock.h"
#include "support/registry_values.h"

namespace zorvamx::testing {
namespace {

using monitor::ElapsedSeconds;
using monitor::RegistryKeyMonitor;
using namespace std::chrono_literals;

// Records each pass: its thread, its time and the value "N" it read. Can
// hold the dispatcher inside a pass until released, and run `afterRead` once
// inside the first pass that reads a given value, after its read.
class CountingObserver : public RegistryValueChangedObserver {
 public:
  struct Pass {
    std::thread::id thread;
    float time;
    uint32_t value;
  };

  void OnRegistryValueChanged(const platform::RegistryKey& key) override { Record(key); }

  void RunOnceAfterReading(uint32_t value, std::function<void()> afterRead) {
    std::lock_guard<std::mutex> lock(mutex_);
    afterReadValue_ = value;
    afterRead_ = std::move(afterRead);
  }

  // Runs inside each pass with the value it read; set before Start.
  void SetAction(std::function<void(uint32_t value)> action) { action_ = std::move(action); }

  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  bool WaitForPasses(size_t count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return passes_.size() >= count; });
  }
  bool WaitForValue(uint32_t value, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return !passes_.empty() && passes_.back().value == value; });
  }
  std::vector<Pass> passes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return passes_;
  }

 private:
  void Record(const platform::RegistryKey& key) {
    uint32_t value = 0, size = sizeof value;
    key.QueryValue(L"N", nullptr, &value, &size);
    std::function<void()> afterRead;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (value == afterReadValue_) afterRead.swap(afterRead_);
    }
    if (afterRead) afterRead();
    if (action_) action_(value);
    std::unique_lock<std::mutex> lock(mutex_);
    passes_.push_back({std::this_thread::get_id(), ElapsedSeconds(), value});
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Pass> passes_;
  bool held_ = false;
  uint32_t afterReadValue_ = 0;
  std::function<void()> afterRead_;
  std::function<void(uint32_t)> action_;
};

class RegistryKeyMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = scratch_.base() + L"\\Watched";
    ASSERT_TRUE(platform::CreateKey(key_));
  }

  // Waits until the watcher has counted `count` undelivered changes.
  bool WaitForPending(const RegistryKeyMonitor& monitor, int count) {
    for (int i = 0; i < 1000 && monitor.pendingChangesForTesting() < count; ++i)
      std::this_thread::sleep_for(10ms);
    return monitor.pendingChangesForTesting() >= count;
  }
  // Waits until every counted change has had its pass (a pass is counted
  // until the observers return) and every pass its count.
  bool WaitForNonePending(const RegistryKeyMonitor& monitor) {
    for (int i = 0; i < 1000 && monitor.pendingChangesForTesting() != 0; ++i)
      std::this_thread::sleep_for(10ms);
    return monitor.pendingChangesForTesting() == 0;
  }
  // Waits until the dispatcher waits for the next change, nothing counted
  // left, its own request renewed. (Where the system drops changes between a
  // signal and the next request, the watcher may never count one that the
  // dispatcher's own request brought: passes may stay ahead of the counts.)
  bool WaitForSettled(const RegistryKeyMonitor& monitor) {
    auto settled = [&] {
      return monitor.dispatcherIdleForTesting() && monitor.pendingChangesForTesting() <= 0;
    };
    for (int i = 0; i < 1000 && !settled(); ++i) std::this_thread::sleep_for(10ms);
    return settled();
  }

  platform::ScratchRegistry scratch_;
  std::wstring key_;
  std::shared_ptr<CountingObserver> observer_ = std::make_shared<CountingObserver>();
};

TEST_F(RegistryKeyMonitorTest, ChangeByAnotherProcessReachesTheObserverOnTheDispatcher) {
  RegistryKeyMonitor monitor(key_);
  monitor.AddObserver(observer_);
  monitor.Start();
  RunWriter({L"set", key_, L"N", L"5"});
  ASSERT_TRUE(observer_->WaitForValue(5));
  EXPECT_NE(observer_->passes().back().thread, std::this_thread::get_id());
  monitor.Stop();
}

TEST_F(RegistryKeyMonitorTest, NotifyNowCallsObserversInOrderOnTheCallingThread) {
  auto second = std::make_shared<CountingObserver>();
  WriteDword(key_, L"N", 3);
  RegistryKeyMonitor monitor(key_);
  monitor.AddObserver(observer_);
  monitor.AddObserver(second);
  monitor.NotifyNow();
  ASSERT_EQ(observer_->passes().size(), 1u);
  ASSERT_EQ(second->passes().size(), 1u);
  EXPECT_EQ(observer_->passes()[0].thread, std::this_thread::get_id());
  EXPECT_LE(observer_->passes()[0].time, second->passes()[0].time);
}

// Before Start NotifyNow opens the key; while running it reads through the
// watched handle; after Stop, whose threads have let go of theirs, it opens
// the key again.
TEST_F(RegistryKeyMonitorTest, NotifyNowReadsTheKeyBeforeWhileAndAfterRunning) {
  RegistryKeyMonitor monitor(key_);
  monitor.AddObserver(observer_);
  auto lastReadHere = [this] {
    std::vector<CountingObserver::Pass> passes = observer_->passes();
    for (auto pass = passes.rbegin(); pass != passes.rend(); ++pass)
      if (pass->thread == std::this_thread::get_id()) return pass->value;
    return 0u;
  };
  const struct {
    const char* stage;
    void (*enter)(RegistryKeyMonitor&);
  } stages[] = {{"before Start", [](RegistryKeyMonitor&) {}},
                {"running", [](RegistryKeyMonitor& m) { m.Start(); }},
                {"after Stop", [](RegistryKeyMonitor& m) { m.Stop(); }}};
  uint32_t value = 10;
  for (const auto& stage : stages) {
    stage.enter(monitor);
    WriteDword(key_, L"N", ++value);
    monitor.NotifyNow();
    EXPECT_EQ(lastReadHere(), value) << stage.stage;
  }
}

// A read may stop the monitor (a view deleting the controller from inside
// NotifyNow): the key it was given stays open though the dispatcher ends.
TEST_F(RegistryKeyMonitorTest, TheKeyReadNowGivesOutlivesAStopInsideTheRead) {
  WriteDword(key_, L"N", 7);
  RegistryKeyMonitor monitor(key_);
  monitor.Start();
  uint32_t value = 0, size = sizeof value;
  bool read = false;
  monitor.ReadNow([&](const platform::RegistryKey& key) {
    monitor.RequestStop();
    EXPECT_TRUE(monitor.WaitForThreads());
    read = key.QueryValue(L"N", nullptr, &value, &size);
  });
  EXPECT_TRUE(read);
  EXPECT_EQ(value, 7u);
}

// Each change makes a value of a new name: the stand-in's watcher sees that
// as one event, where a rewrite (two files swapped) may reach it as two.
TEST_F(RegistryKeyMonitorTest, ChangesCountedWhileTheDispatcherIsBusyGetOnePassEach) {
  RegistryKeyMonitor monitor(key_);
  monitor.AddObserver(observer_);
  monitor.Start();
  observer_->Hold();
  WriteDword(key_, L"M1", 1);
  ASSERT_TRUE(observer_->WaitForPasses(1));  // the dispatcher is now held
  for (int n = 2; n <= 4; ++n) {
    WriteDword(key_, L"M" + std::to_wstring(n), static_cast<uint32_t>(n));
    ASSERT_TRUE(WaitForPending(monitor, n));  // the held pass is still counted
  }
  observer_->Release();
  ASSERT_TRUE(observer_->WaitForPasses(4));
  // Nothing more comes: a later change is the very next pass, though the
  // dispatcher's own request signalled during the held pass too.
  WriteDword(key_, L"N", 99);
  ASSERT_TRUE(observer_->WaitForValue(99));
  EXPECT_TRUE(WaitForNonePending(monitor));
  EXPECT_EQ(observer_->passes().size(), 5u);
  monitor.Stop();
}

// Changes one at a time, each on a settled monitor: the system wakes the
// dispatcher and the watcher counts the same change, and it is reported
// once. From the second on (the first pass comes from the watcher's count,
// and makes the dispatcher's own request), the watcher is held before its
// renewal until the dispatcher waits again, so that its count comes to an
// idle dispatcher, which it must not wake for another pass. Each change
// makes a value of a new name (one event for the stand-in).
TEST_F(RegistryKeyMonitorTest, EachChangeOnASettledMonitorIsReportedOnce) {
  auto hold = std::make_shared<CallHold>();
  RegistryKeyMonitor monitor(key_);
  monitor.AddObserver(observer_);
  monitor.SetWatcherRenewalHookForTesting([hold] { hold->Pass(); });
  monitor.Start();
  constexpr int kRounds = 20;
  for (int round = 1; round <= kRounds; ++round) {
    const bool held = round > 1;
    if (held) hold->Arm();
    WriteDword(key_, L"M" + std::to_wstring(round), 1);
    ASSERT_TRUE(observer_->WaitForPasses(round)) << "round " << round;
    if (held) {
      EXPECT_TRUE(hold->WaitUntilHolding()) << "round " << round;
      for (int i = 0; i < 1000 && !monitor.dispatcherIdleForTesting(); ++i)
        std::this_thread::sleep_for(10ms);
      hold->Release();
    }
    // Settled once the watcher has counted the change as well.
    for (int i = 0; i < 1000 && monitor.countedChangesForTesting() < round; ++i)
      std::this_thread::sleep_for(10ms);
    ASSERT_EQ(monitor.countedChangesForTesting(), round) << "round " << round;
    ASSERT_TRUE(WaitForSettled(monitor)) << "round " << round;
  }
  EXPECT_EQ(observer_->passes().size(), static_cast<size_t>(kRounds));
  monitor.Stop();
}

// A value written from inside a pass, after its read, while the watcher has
// not renewed its request, is still delivered, also where the system drops
// changes between a signal and the next request (Wine): the dispatcher
// renewed its own request before its read, so the value is signalled to it.
// In the round whose renewal fails, the watcher's count, taken after its own
// renewal, brings one more read; from then on each pass comes from a count,
// after the watcher renewed, so nothing holds the watcher. It is held before
// its renewal until the observer has written; a lost change fails the wait
// for its value, and the watcher is let go after it in any case.
struct OwnRequestCase {
  const char* name;
  uint32_t failingRound;  // whose pass the dispatcher's own request fails in; 0: none
};

const OwnRequestCase kOwnRequestCases[] = {
    {"WithTheOwnRequest", 0},
    {"WhenTheOwnRequestFails", 3},
};

class RegistryKeyMonitorInsidePassTest : public RegistryKeyMonitorTest,
                                         public ::testing::WithParamInterface<OwnRequestCase> {};

TEST_P(RegistryKeyMonitorInsidePassTest, AValueWrittenInsideAPassAfterItsReadIsDelivered) {
  const uint32_t failingRound = GetParam().failingRound;
  WriteDword(key_, L"N", 1);
  auto hold = std::make_shared<CallHold>();
  auto failing = std::make_shared<std::atomic<bool>>(false);
  RegistryKeyMonitor monitor(key_);
  monitor.AddObserver(observer_);
  monitor.SetWatcherRenewalHookForTesting([hold] { hold->Pass(); });
  monitor.SetOwnRequestHookForTesting([failing] { return !failing->load(); });
  monitor.Start();
  // The dispatcher makes its own request in its first pass.
  WriteDword(key_, L"N", 2);
  ASSERT_TRUE(observer_->WaitForValue(2));
  const std::wstring key = key_;
  for (uint32_t round = 1; round <= 5; ++round) {
    ASSERT_TRUE(WaitForSettled(monitor)) << "round " << round;
    if (round == failingRound) failing->store(true);
    const uint32_t written = 100 + 2 * round, insidePass = written + 1;
    if (failingRound == 0 || round <= failingRound) hold->Arm();
    observer_->RunOnceAfterReading(written, [hold, key, insidePass] {
      WriteDword(key, L"N", insidePass);
      hold->Release();
    });
    WriteDword(key_, L"N", written);
    EXPECT_TRUE(observer_->WaitForValue(insidePass)) << "round " << round;
    hold->Release();
  }
  monitor.Stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryKeyMonitorInsidePassTest,
                         ::testing::ValuesIn(kOwnRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryKeyMonitorTest, CoalescingDeliversABurstOnceAfterTheInterval) {
  RegistryKeyMonitor monitor(key_);
  monitor.SetMinimumInterval(0.5f);
  monitor.AddObserver(observer_);
  monitor.Start();
  std::this_thread::sleep_for(600ms);  // past the quiet period after construction
  WriteDword(key_, L"N", 1);
  ASSERT_TRUE(observer_->WaitForPasses(1));
  const float first = observer_->passes()[0].time;
  for (uint32_t n = 2; n <= 4; ++n) {
    WriteDword(key_, L"N", n);
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(observer_->WaitForValue(4));
  // The pass took every change of the burst: nothing is left for another.
  EXPECT_EQ(monitor.pendingChangesForTesting(), 0);
  WriteDword(key_, L"N", 5);
  ASSERT_TRUE(observer_->WaitForValue(5));
  std::vector<CountingObserver::Pass> passes = observer_->passes();
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_GE(passes[1].time - first, 0.5f);
  EXPECT_LT(passes[1].time - first, 5.0f);
  monitor.Stop();
}

// Waits until the monitor counts more undelivered changes than `before`.
bool WaitForMorePending(const RegistryKeyMonitor& monitor, int before) {
  for (int i = 0; i < 10000 && monitor.pendingChangesForTesting() <= before; ++i)
    std::this_thread::sleep_for(1ms);
  return monitor.pendingChangesForTesting() > before;
}

// A change that the watcher counts while the dispatcher is busy with the
// last change (inside its pass, or just as it finds no change left) is
// delivered without waiting for another one: the dispatcher's wake-up for it
// is never lost.
struct LateChangeCase {
  const char* name;
  float minimumInterval;
  bool whenNoneIsLeft;  // else from inside the pass
};

const LateChangeCase kLateChangeCases[] = {
    {"DuringThePass", 0.0f, false},
    {"DuringACoalescedPass", 0.5f, false},
    {"AsTheDispatcherFindsNoneLeft", 0.0f, true},
};

class LateChangeTest : public RegistryKeyMonitorTest,
                       public ::testing::WithParamInterface<LateChangeCase> {};

TEST_P(LateChangeTest, IsDeliveredWithoutAnotherChange) {
  const LateChangeCase& c = GetParam();
  RegistryKeyMonitor monitor(key_);
  monitor.SetMinimumInterval(c.minimumInterval);
  monitor.AddObserver(observer_);
  const std::wstring key = key_;
  auto changeOnce = [&monitor, key, done = std::make_shared<std::atomic<bool>>(false)] {
    if (done->exchange(true)) return;
    const int before = monitor.pendingChangesForTesting();
    WriteDword(key, L"N", 2);
    EXPECT_TRUE(WaitForMorePending(monitor, before)) << "the watcher did not count the change";
  };
  auto sawTheFirst = std::make_shared<std::atomic<bool>>(false);
  observer_->SetAction([&c, changeOnce, sawTheFirst](uint32_t value) {
    if (value != 1) return;
    sawTheFirst->store(true);
    if (!c.whenNoneIsLeft) changeOnce();
  });
  if (c.whenNoneIsLeft) {
    monitor.SetDrainedHookForTesting([changeOnce, sawTheFirst] {
      if (sawTheFirst->load()) changeOnce();
    });
  }
  monitor.Start();
  WriteDword(key_, L"N", 1);
  EXPECT_TRUE(observer_->WaitForValue(2));
  monitor.Stop();
}

INSTANTIATE_TEST_SUITE_P(Cases, LateChangeTest, ::testing::ValuesIn(kLateChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Coalescing on a clock the test moves, with a 1 s interval: a change that
// arrives while the dispatcher waits out the quiet period starts it again,
// so the burst is delivered 1 s after that change, not after the first.
TEST_F(RegistryKeyMonitorTest, AChangeWhileWaitingRestartsTheQuietPeriod) {
  FakeClock clock;  // 0.005 s from here
  RegistryKeyMonitor monitor(key_);
  monitor.SetMinimumInterval(1.0f);
  monitor.AddObserver(observer_);
  monitor.Start();
  WriteDword(key_, L"N", 1);
  ASSERT_TRUE(clock.WaitForReadings(1));  // the dispatcher now waits 1 s
  WriteDword(key_, L"N", 2);
  ASSERT_TRUE(WaitForPending(monitor, 2));
  clock.Advance(0.4);
  ASSERT_TRUE(clock.WaitForReadings(1));  // the quiet period now ends at 1.405
  clock.Advance(0.8);
  // Three readings at 1.205 s: a pass then, had there been one, is recorded
  // (the observer takes the time, and the dispatcher again after the pass).
  ASSERT_TRUE(clock.WaitForReadings(3));
  EXPECT_TRUE(observer_->passes().empty()) << "delivered before the restarted period ended";
  clock.Advance(0.4);
  ASSERT_TRUE(observer_->WaitForPasses(1));
  EXPECT_EQ(observer_->passes()[0].value, 2u);
  monitor.Stop();
}

// Stop returns at once (well within the 10 s bound) whatever came before
// it, and no pass follows it.
struct StopCase {
  const char* name;
  // Builds the monitor under test on `key` with `observer`, up to the Stop.
  std::unique_ptr<RegistryKeyMonitor> (*before)(const std::wstring& key,
                                                const std::shared_ptr<CountingObserver>& observer);
  int rounds;
  bool silent;  // no pass at all, before Stop either
};

std::unique_ptr<RegistryKeyMonitor> Watching(const std::wstring& key,
                                             const std::shared_ptr<CountingObserver>& observer) {
  auto monitor = std::make_unique<RegistryKeyMonitor>(key);
  monitor->AddObserver(observer);
  return monitor;
}

const StopCase kStopCases[] = {
    {"WithoutStart",
     [](const std::wstring& key, const std::shared_ptr<CountingObserver>& observer) {
       return Watching(key, observer);
     },
     1, true},
    {"OnAMissingKey",
     [](const std::wstring& key, const std::shared_ptr<CountingObserver>& observer) {
       auto monitor = Watching(key + L"\\Missing", observer);
       monitor->NotifyNow();
       monitor->Start();
       return monitor;
     },
     1, true},
    {"RightAfterStart",
     [](const std::wstring& key, const std::shared_ptr<CountingObserver>& observer) {
       auto monitor = Watching(key, observer);
       monitor->Start();
       return monitor;
     },
     20, true},
    {"AfterTheKeyWasDeleted",
     [](const std::wstring& key, const std::shared_ptr<CountingObserver>& observer) {
       auto monitor = Watching(key, observer);
       monitor->Start();
       EXPECT_TRUE(platform::DeleteKeyTree(key));
       observer->WaitForPasses(1, 2s);  // where the system signals the deletion
       return monitor;
     },
     1, false},
};

class StopTest : public RegistryKeyMonitorTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, ReturnsAtOnceAndEndsThePasses) {
  for (int round = 0; round < GetParam().rounds; ++round) {
    ASSERT_TRUE(platform::CreateKey(key_));
    std::unique_ptr<RegistryKeyMonitor> monitor = GetParam().before(key_, observer_);
    const size_t passes = observer_->passes().size();
    auto before = std::chrono::steady_clock::now();
    monitor->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "round " << round;
    monitor.reset();
    // A change that a monitor started afterwards sees: none of the stopped
    // one's passes follows it.
    ASSERT_TRUE(platform::CreateKey(key_));
    auto witness = std::make_shared<CountingObserver>();
    RegistryKeyMonitor next(key_);
    next.AddObserver(witness);
    next.Start();
    WriteDword(key_, L"N", round + 100);
    ASSERT_TRUE(witness->WaitForValue(round + 100)) << "round " << round;
    next.Stop();
    EXPECT_EQ(observer_->passes().size(), passes) << "round " << round;
  }
  if (GetParam().silent) {
    EXPECT_TRUE(observer_->passes().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryKeyMonitorTest, AChangeMadeTheMomentStartReturnsIsDelivered) {
  for (uint32_t round = 1; round <= 10; ++round) {
    auto observer = std::make_shared<CountingObserver>();
    RegistryKeyMonitor monitor(key_);
    monitor.AddObserver(observer);
    monitor.Start();
    WriteDword(key_, L"N", round);
    EXPECT_TRUE(observer->WaitForValue(round)) << "round " << round;
    monitor.Stop();
  }
}

TEST_F(RegistryKeyMonitorTest, TheLastChangeOfALongBurstIsAlwaysDelivered) {
  WriteDword(key_, L"N", 0);
  RegistryKeyMonitor monitor(key_);
  monitor.AddObserver(observer_);
  monitor.Start();
  RunWriter({L"flip", key_, L"N", L"2001"});  // ends on 1
  EXPECT_TRUE(observer_->WaitForValue(1));
  monitor.Stop();
}

TEST_F(RegistryKeyMonitorTest, DeletedKeyEndsTheWatchQuietly) {
  RegistryKeyMonitor monitor(key_);
  monitor.AddObserver(observer_);
  monitor.Start();
  ASSERT_TRUE(platform::DeleteKeyTree(key_));
  std::this_thread::sleep_for(200ms);
  auto before = std::chrono::steady_clock::now();
  monitor.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

// The key is deleted and made again before the dispatcher first runs: the
// dispatcher still holds the key the watcher watches, so no pass ever reads
// the new key (a pass for the deletion reads the old one, whose values are
// gone).
TEST_F(RegistryKeyMonitorTest, AKeyMadeAgainBeforeTheDispatcherRunsIsNotRead) {
  WriteDword(key_, L"N", 1);
  auto hold = std::make_shared<CallHold>();
  hold->Arm();
  RegistryKeyMonitor monitor(key_);
  monitor.AddObserver(observer_);
  monitor.SetDispatcherStartHookForTesting([hold] { hold->Pass(); });
  monitor.Start();
  ASSERT_TRUE(hold->WaitUntilHolding());
  ASSERT_TRUE(platform::DeleteKeyTree(key_));
  WriteDword(key_, L"N", 7);
  hold->Release();
  observer_->WaitForPasses(1, 2s);  // where the system signals the deletion
  std::this_thread::sleep_for(300ms);
  for (const CountingObserver::Pass& pass : observer_->passes()) EXPECT_NE(pass.value, 7u);
  monitor.Stop();
}

// Stop waits for threads that have not begun to run: whatever Start did, the
// dispatcher's start hook has finished when Stop returns.
TEST_F(RegistryKeyMonitorTest, StopWaitsForADispatcherStillStarting) {
  auto hold = std::make_shared<CallHold>();
  hold->Arm();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  RegistryKeyMonitor monitor(key_);
  monitor.AddObserver(observer_);
  monitor.SetDispatcherStartHookForTesting([hold, finished] {
    hold->Pass();
    finished->store(true);
  });
  monitor.Start();
  std::thread releaser([hold] {
    hold->WaitUntilHolding();
    std::this_thread::sleep_for(100ms);
    hold->Release();
  });
  monitor.Stop();
  EXPECT_TRUE(finished->load());
  releaser.join();
}

TEST(ElapsedSecondsTest, StartsNearFiveMillisecondsAndNeverGoesBack) {
  float first = ElapsedSeconds();
  EXPECT_GE(first, 0.004f);
  float previous = first;
  for (int i = 0; i < 1000; ++i) {
    float now = ElapsedSeconds();
    EXPECT_GE(now, previous);
    previous = now;
  }
  std::this_thread::sleep_for(20ms);
  EXPECT_GT(ElapsedSeconds(), first + 0.015f);
}

TEST(ElapsedSecondsTest, FirstReadsFiveMillisecondsAndThenCountsTheCounter) {
  FakeClock clock;
  EXPECT_FLOAT_EQ(ElapsedSeconds(), 0.005f);
  EXPECT_FLOAT_EQ(ElapsedSeconds(), 0.005f);
  clock.Advance(2.0);
  EXPECT_FLOAT_EQ(ElapsedSeconds(), 2.005f);
}

}  // namespace
}  // namespace zorvamx::testing
