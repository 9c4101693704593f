// Change watching in the Linux stand-in when many watchers share what the
// system gives: watchers that stop while others share their notifier lose
// nobody's changes, the instances a process made are given back once
// nothing watches, and a value rewritten is one change however its events
// are read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/inotify_limits_linux.h"
#include "platform/linux/notifier_pool_linux.h"
#include "platform/scratch_fixture.h"
#include "platform/thread.h"

namespace zorvamx::platform_test {
namespace {

using platform::ChangeSignal;
using platform::KeyAccess;
using platform::RegistryKey;
using platform::Thread;
using platform::WaitResult;

#define CHILD_CHECK(condition)                                               \
  do {                                                                       \
    if (!(condition)) {                                                      \
      std::fprintf(stderr, "failed at line %d: %s\n", __LINE__, #condition); \
      return 1;                                                              \
    }                                                                        \
  } while (false)

// A key watched on a thread of its own, as a monitor's watcher watches it:
// wait, renew, read. Stop ends it the way a monitor's Stop does.
class KeyWatcher {
 public:
  explicit KeyWatcher(std::wstring path) : path_(std::move(path)) {}
  ~KeyWatcher() { Stop(); }

  // True once the first request is in place.
  bool Start() {
    key_ = RegistryKey::Open(path_, KeyAccess::kRead);
    if (!key_ || !signal_ || !key_.RequestChangeNotification(*signal_)) return false;
    thread_ = Thread::Start([this] {
      while (!stop_.load()) {
        if (signal_->Wait() != WaitResult::kSignalled || stop_.load()) break;
        if (!key_.RequestChangeNotification(*signal_)) break;
        uint32_t value = 0, size = sizeof value;
        if (key_.QueryValue(L"V", nullptr, &value, &size)) seen_.store(value);
      }
      key_ = RegistryKey();  // the watch goes with the thread, as a monitor's does
    });
    return thread_ != nullptr;
  }
  bool Stop() {
    if (thread_ == nullptr) return true;
    stop_.store(true);
    signal_->Set();
    bool ended = thread_->JoinFor(kSignalMs);
    thread_.reset();
    return ended;
  }
  uint32_t seen() const { return seen_.load(); }

 private:
  const std::wstring path_;
  RegistryKey key_;
  std::unique_ptr<ChangeSignal> signal_ = ChangeSignal::Create();
  std::atomic<bool> stop_{false};
  std::atomic<uint32_t> seen_{0};
  std::unique_ptr<Thread> thread_;
};

// Waits, with a bound for a hang only, until every watcher in `watchers`
// has seen `value`; the number that had not.
int Stale(const std::vector<KeyWatcher*>& watchers, uint32_t value) {
  for (uint32_t waited = 0; waited < kSignalMs; ++waited) {
    int stale = 0;
    for (const KeyWatcher* watcher : watchers) stale += watcher->seen() != value;
    if (stale == 0) return 0;
    platform::SleepMilliseconds(1);
  }
  int stale = 0;
  for (const KeyWatcher* watcher : watchers) stale += watcher->seen() != value;
  return stale;
}

// At a limit of 8 instances the process's share is the shared notifier
// alone: every key is on it. In each round two writers change every key,
// then a random three quarters of the watchers stop, from eight threads at
// once, while the others sleep; then each key that is still watched is
// written once more, and its watcher must see it.
int RunWatchersStoppingOnTheSharedNotifier() {
  constexpr int kKeys = 40;
  constexpr int kRounds = 60;
  constexpr int kStoppers = 8;
  if (!EnterNamespaces(false)) {
    std::perror("namespaces");
    return 2;
  }
  platform::ScratchRegistry scratch;
  CHILD_CHECK(LimitInstances(8));
  std::vector<std::wstring> paths;
  for (int k = 0; k < kKeys; ++k) {
    paths.push_back(scratch.base() + L"\\K" + std::to_wstring(k));
    CHILD_CHECK(platform::CreateKey(paths.back()));
    CHILD_CHECK(RegistryKey::Open(paths.back(), KeyAccess::kWrite).SetDword(L"V", 0));
  }
  auto write = [&](int k, uint32_t value) {
    return RegistryKey::Open(paths[k], KeyAccess::kWrite).SetDword(L"V", value);
  };
  uint32_t random = 12345;
  for (int round = 1; round <= kRounds; ++round) {
    std::vector<std::unique_ptr<KeyWatcher>> watchers;
    for (int k = 0; k < kKeys; ++k) {
      watchers.push_back(std::make_unique<KeyWatcher>(paths[k]));
      CHILD_CHECK(watchers.back()->Start());
    }
    std::atomic<int> failures{0};
    std::vector<std::unique_ptr<Thread>> threads;
    for (int w = 0; w < 2; ++w) {
      threads.push_back(Thread::Start([&, w] {
        for (uint32_t i = 1; i <= 200; ++i) {
          if (!write(static_cast<int>((i * 7 + w) % kKeys), i)) ++failures;
        }
      }));
    }
    for (auto& thread : threads) CHILD_CHECK(thread != nullptr && thread->JoinFor(kSignalMs));
    threads.clear();
    std::vector<int> stopping, staying;
    for (int k = 0; k < kKeys; ++k) {
      random = random * 1103515245u + 12345u;
      ((random >> 16) % 4 != 0 ? stopping : staying).push_back(k);
    }
    for (int s = 0; s < kStoppers; ++s) {
      threads.push_back(Thread::Start([&, s] {
        for (size_t i = s; i < stopping.size(); i += kStoppers) {
          if (!watchers[stopping[i]]->Stop()) ++failures;
        }
      }));
    }
    for (auto& thread : threads) CHILD_CHECK(thread != nullptr && thread->JoinFor(2 * kSignalMs));
    CHILD_CHECK(failures.load() == 0);
    const uint32_t last = 1000000u + static_cast<uint32_t>(round);
    std::vector<KeyWatcher*> remaining;
    for (int k : staying) {
      CHILD_CHECK(write(k, last));
      remaining.push_back(watchers[k].get());
    }
    int stale = Stale(remaining, last);
    if (stale != 0) {
      std::fprintf(stderr, "round %d: %d of %d watchers never saw the last change\n", round, stale,
                   static_cast<int>(remaining.size()));
      std::fflush(nullptr);
      _exit(1);  // their threads may wait for ever
    }
  }
  return 0;
}

TEST(ChangeNotifierSharingTest, WatchersStoppingOnTheSharedNotifierLeaveOthersTheirChanges) {
  if (!NamespacesAvailable()) GTEST_SKIP() << "this machine gives no user namespaces";
  // A fresh process: the namespaces need a single thread, and the pool
  // reads the limit once.
  ExpectZeroFromAFreshProcess(RunWatchersStoppingOnTheSharedNotifier);
}

// Keys watched and then closed again: what the process holds afterwards.
struct GiveBackCase {
  const char* label;
  int limit;     // the user's instances in a namespace of the test's own; 0: the system's
  int keys;      // watched at once
  int keptIdle;  // instances at most left open once nothing watches
};

int RunGiveBack(const GiveBackCase& c) {
  if (c.limit > 0 && !EnterNamespaces(false)) {
    std::perror("namespaces");
    return 2;
  }
  if (c.limit > 0) CHILD_CHECK(LimitInstances(c.limit));
  platform::ScratchRegistry scratch;
  const int before = InotifyInstances();
  CHILD_CHECK(before >= 0);
  std::vector<RegistryKey> keys;
  std::vector<std::unique_ptr<ChangeSignal>> signals;
  for (int k = 0; k < c.keys; ++k) {
    const std::wstring path = scratch.base() + L"\\K" + std::to_wstring(k);
    CHILD_CHECK(platform::CreateKey(path));
    keys.push_back(RegistryKey::Open(path, KeyAccess::kRead));
    signals.push_back(ChangeSignal::Create());
    CHILD_CHECK(keys.back() && signals.back());
    CHILD_CHECK(keys.back().RequestChangeNotification(*signals.back()));
  }
  // More than are kept, or the case shows nothing.
  CHILD_CHECK(InotifyInstances() > before + c.keptIdle);
  keys.clear();
  // The shared notifier's reader closes its queue as it ends, just after.
  int after = InotifyInstances();
  for (uint32_t waited = 0; after > before + c.keptIdle && waited < kSignalMs; ++waited) {
    platform::SleepMilliseconds(1);
    after = InotifyInstances();
  }
  if (after > before + c.keptIdle) {
    std::fprintf(stderr, "%d instances left open, %d before\n", after, before);
    return 1;
  }
  // What is kept still serves.
  const std::wstring again = scratch.base() + L"\\Again";
  CHILD_CHECK(platform::CreateKey(again));
  RegistryKey key = RegistryKey::Open(again, KeyAccess::kRead);
  CHILD_CHECK(key && key.RequestChangeNotification(*signals.front()));
  CHILD_CHECK(RegistryKey::Open(again, KeyAccess::kWrite).SetDword(L"V", 1));
  CHILD_CHECK(signals.front()->WaitFor(kSignalMs) == WaitResult::kSignalled);
  return 0;
}

class ChangeNotifierGiveBackTest : public ::testing::TestWithParam<GiveBackCase> {};

TEST_P(ChangeNotifierGiveBackTest, InstancesAreGivenBackOnceNothingWatches) {
  if (GetParam().limit > 0 && !NamespacesAvailable()) {
    GTEST_SKIP() << "this machine gives no user namespaces";
  }
  ExpectZeroFromAFreshProcess([this] { return RunGiveBack(GetParam()); });
}

// At a limit of 16 the share is one private notifier beside the shared one,
// which is closed with its last watch.
INSTANTIATE_TEST_SUITE_P(
    Limits, ChangeNotifierGiveBackTest,
    ::testing::Values(GiveBackCase{"PrivateNotifiers", 0, 6,
                                   static_cast<int>(platform::standin::kIdleNotifiersKept)},
                      GiveBackCase{"SharedNotifier", 16, 6, 1}),
    [](const ::testing::TestParamInfo<GiveBackCase>& info) { return info.param.label; });

class ChangeNotifierRewriteTest : public ScratchTest {};

// A value rewritten in place is swapped in, and the kernel reports that as
// two events. A thread that reads the queue as fast as it can reads them
// apart now and then; each rewrite must still be one signal. Each rewrite
// has returned, so both its events are queued, before the reader is asked
// for two more looks.
TEST_F(ChangeNotifierRewriteTest, EachRewriteIsOneChange) {
  constexpr uint32_t kRewrites = 300;
  const std::wstring path = Key(L"K");
  WriteDword(path, L"V", 0);
  RegistryKey key = RegistryKey::Open(path, KeyAccess::kRead);
  RegistryKey writer = RegistryKey::Open(path, KeyAccess::kWrite);
  std::unique_ptr<ChangeSignal> signal = NewSignal();
  ASSERT_TRUE(key && writer && signal);
  ASSERT_TRUE(key.RequestChangeNotification(*signal));
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> signals{0};
  std::atomic<uint64_t> looks{0};
  std::unique_ptr<Thread> reader = Thread::Start([&] {
    while (!stop.load()) {
      if (signal->WaitFor(0) == WaitResult::kSignalled) ++signals;
      key.RequestChangeNotification(*signal);
      ++looks;
    }
  });
  ASSERT_NE(reader, nullptr);
  uint32_t extra = 0;
  for (uint32_t rewrite = 1; rewrite <= kRewrites && extra == 0; ++rewrite) {
    ASSERT_TRUE(writer.SetDword(L"V", rewrite));
    for (uint32_t waited = 0; signals.load() < rewrite && waited < kSignalMs; ++waited) {
      platform::SleepMilliseconds(1);
    }
    ASSERT_GE(signals.load(), rewrite) << "rewrite " << rewrite << " was never signalled";
    const uint64_t seen = looks.load();
    while (looks.load() < seen + 2) std::this_thread::yield();
    extra = signals.load() - rewrite;
  }
  stop.store(true);
  EXPECT_TRUE(reader->JoinFor(kSignalMs));
  EXPECT_EQ(extra, 0u) << "one rewrite was signalled as " << 1 + extra << " changes";
}

}  // namespace
}  // namespace zorvamx::platform_test
