// Change watching across fork(): a child's watches are its own. Whatever
// the child watches, and whichever handles it closes, the parent keeps its
// watches and every change; and a fork at any moment, even while the
// parent's watchers are busy, leaves the child able to watch keys.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/inotify_limits_linux.h"
#include "platform/scratch_fixture.h"
#include "platform/thread.h"
#include "support/fork_child.h"
#include "support/fork_safety.h"

namespace zorvamx::platform_test {
namespace {

using platform::ChangeSignal;
using platform::KeyAccess;
using platform::RegistryKey;
using platform::WaitResult;
using zorvamx::testing::Fork;
using zorvamx::testing::kAllocatorSurvivesFork;
using zorvamx::testing::kChildHung;
using zorvamx::testing::Reap;

// One byte over a pipe, with a bound: the two processes' hand-shake.
bool Send(int fd) {
  char byte = 1;
  return write(fd, &byte, 1) == 1;
}
bool Receive(int fd, int timeoutMs) {
  struct pollfd ready = {fd, POLLIN, 0};
  char byte;
  return poll(&ready, 1, timeoutMs) == 1 && read(fd, &byte, 1) == 1;
}

// Writes `value` through a handle of its own, as another writer would,
// making the key when it is missing.
bool Write(const std::wstring& key, uint32_t value) {
  return platform::CreateKey(key) &&
         RegistryKey::Open(key, KeyAccess::kWrite).SetDword(L"V", value);
}

// A handle with its change requests, as a monitor's watcher holds one.
struct Watcher {
  RegistryKey key;
  std::unique_ptr<ChangeSignal> signal = ChangeSignal::Create();

  bool Arm(const std::wstring& path) {
    if (!key) key = RegistryKey::Open(path, KeyAccess::kRead);
    return key && signal && key.RequestChangeNotification(*signal);
  }
  // Waits for the next change and renews the request.
  bool Saw(uint32_t timeoutMs) {
    return signal->WaitFor(timeoutMs) == WaitResult::kSignalled &&
           key.RequestChangeNotification(*signal);
  }
  // Waits for changes until the key holds `value`.
  bool SawValue(uint32_t value) {
    while (Saw(kSignalMs)) {
      uint32_t now = 0, size = sizeof now;
      if (key.QueryValue(L"V", nullptr, &now, &size) && now == value) return true;
    }
    return false;
  }
  // Reads a value that is not there, as the settings' reader does.
  void ReadAbsent() const {
    uint32_t data = 0, size = sizeof data;
    key.QueryValue(L"Absent", nullptr, &data, &size);
  }
};

class ChangeNotifierForkTest : public ScratchTest {};

// What the child does with the key the parent watches.
struct ChildUse {
  const char* label;
  bool inheritedHandle;  // the parent's own handle, not one opened anew
  bool parentArmsAfter;  // the parent's watch is made after the fork
};

class ChangeNotifierForkChildTest : public ChangeNotifierForkTest,
                                    public ::testing::WithParamInterface<ChildUse> {};

// A child that watches the parent's key and closes its handle must leave
// the parent's watch in place: the parent still sees every change.
TEST_P(ChangeNotifierForkChildTest, ChildWatchingTheKeyLeavesTheParentsWatch) {
  const ChildUse& c = GetParam();
  const std::wstring path = Key(L"Shared");
  ASSERT_TRUE(Write(path, 0));
  // The process watches something before it forks.
  Watcher earlier;
  ASSERT_TRUE(Write(Key(L"Earlier"), 0));
  ASSERT_TRUE(earlier.Arm(Key(L"Earlier")));
  Watcher parent;
  if (!c.parentArmsAfter) {
    ASSERT_TRUE(parent.Arm(path));
  }
  for (uint32_t round = 1; round <= 10; ++round) {
    SCOPED_TRACE(round);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = Fork([&] {
      Watcher own;
      Watcher& watcher = c.inheritedHandle ? parent : own;
      if (!Receive(go[0], kSignalMs)) return 1;
      if (!watcher.Arm(path)) return 2;
      // The child's watch works, and it sees its own write.
      if (!Write(path, 1000 + round) || !watcher.SawValue(1000 + round)) return 3;
      watcher.key = RegistryKey();  // closes the child's watch
      return 0;
    });
    ASSERT_GT(child, 0);
    if (c.parentArmsAfter) {
      parent.key = RegistryKey();
      ASSERT_TRUE(parent.Arm(path));
    }
    ASSERT_TRUE(Send(go[1]));
    ASSERT_EQ(Reap(child, 2 * kSignalMs), 0);
    close(go[0]);
    close(go[1]);
    // A change made after the child ended, past the child's own.
    ASSERT_TRUE(Write(path, round));
    ASSERT_TRUE(parent.SawValue(round)) << "the parent's watch is gone";
  }
}

INSTANTIATE_TEST_SUITE_P(Handles, ChangeNotifierForkChildTest,
                         ::testing::Values(ChildUse{"OpenedInTheChild", false, false},
                                           ChildUse{"InheritedFromTheParent", true, false},
                                           ChildUse{"ParentWatchesAfterTheFork", false, true}),
                         [](const ::testing::TestParamInfo<ChildUse>& info) {
                           return info.param.label;
                         });

// Parent and child watch one key at once: each sees every change, none is
// taken by the other process.
TEST_F(ChangeNotifierForkTest, ParentAndChildEachSeeEveryChange) {
  constexpr uint32_t kChanges = 40;
  const std::wstring path = Key(L"Shared");
  ASSERT_TRUE(Write(path, 0));
  Watcher parent;
  ASSERT_TRUE(parent.Arm(path));
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = Fork([&] {
    Watcher own;
    if (!own.Arm(path) || !Send(toParent[1])) return 1;
    for (uint32_t change = 1; change <= kChanges; ++change) {
      // Written by the parent after the last hand-shake.
      if (!Receive(toChild[0], 2 * kSignalMs)) return 2;
      if (!own.Saw(kSignalMs)) return 3;
      if (!Send(toParent[1])) return 4;
    }
    return 0;
  });
  ASSERT_GT(child, 0);
  int missedByParent = 0, missedByChild = 0;
  bool childReady = Receive(toParent[0], kSignalMs);
  EXPECT_TRUE(childReady);
  for (uint32_t change = 1; childReady && change <= kChanges; ++change) {
    ASSERT_TRUE(Write(path, change));
    ASSERT_TRUE(Send(toChild[1]));
    if (!parent.Saw(kSignalMs)) ++missedByParent;
    if (!Receive(toParent[0], 2 * kSignalMs)) {
      ++missedByChild;
      break;  // the child has given up
    }
  }
  EXPECT_EQ(missedByParent, 0);
  EXPECT_EQ(missedByChild, 0);
  EXPECT_EQ(Reap(child, 3 * kSignalMs), 0);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

// Forks while the parent's watchers wait, read and renew as fast as a
// writer changes their keys: whatever they hold at that moment, the child
// watches a key of its own and sees its change.
TEST_F(ChangeNotifierForkTest, ForkWhileWatchersAreBusyLeavesTheChildWorking) {
  if (!kAllocatorSurvivesFork) {
    GTEST_SKIP() << "AddressSanitizer's allocator may be left locked in a child of threads";
  }
  constexpr int kWatchers = 4;
  constexpr int kForks = 30;
  std::vector<std::wstring> paths;
  for (int i = 0; i < kWatchers; ++i) {
    paths.push_back(Key(L"Busy" + std::to_wstring(i)));
    ASSERT_TRUE(Write(paths.back(), 0));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::unique_ptr<platform::Thread>> threads;
  for (int i = 0; i < kWatchers; ++i) {
    threads.push_back(platform::Thread::Start([&, path = paths[i]] {
      Watcher watcher;
      if (!watcher.Arm(path)) ++failures;
      while (!stop) {
        WaitResult waited = watcher.signal->WaitFor(100);
        if (waited == WaitResult::kFailed || !watcher.Arm(path)) ++failures;
        watcher.ReadAbsent();
      }
    }));
    ASSERT_NE(threads.back(), nullptr);
  }
  threads.push_back(platform::Thread::Start([&] {
    for (uint32_t i = 0; !stop; ++i) {
      if (!Write(paths[i % kWatchers], i)) ++failures;
    }
  }));
  ASSERT_NE(threads.back(), nullptr);
  int hung = 0, failed = 0;
  for (int round = 0; round < kForks; ++round) {
    const std::wstring own = Key(L"Child" + std::to_wstring(round));
    ASSERT_TRUE(Write(own, 0));
    pid_t child = Fork([&] {
      Watcher watcher;
      if (!watcher.Arm(own)) return 1;
      if (!Write(own, 1) || !watcher.SawValue(1)) return 2;
      watcher.ReadAbsent();
      return 0;
    });
    ASSERT_GT(child, 0);
    int code = Reap(child, 2 * kSignalMs);
    if (code == kChildHung)
      ++hung;
    else if (code != 0)
      ++failed;
  }
  stop = true;
  for (auto& thread : threads) EXPECT_TRUE(thread->JoinFor(2 * kSignalMs));
  EXPECT_EQ(hung, 0) << "of " << kForks << " children";
  EXPECT_EQ(failed, 0) << "of " << kForks << " children";
  EXPECT_EQ(failures.load(), 0);
}

// At a limit of 8 instances every key is on the shared notifier, whose
// queue a thread of the pool's reads: the child has no such thread of its
// parent's, so its watches must get a notifier and a reader of its own,
// and the parent's must go on.
int RunForkOnTheSharedNotifier() {
  if (!EnterNamespaces(false)) {
    std::perror("namespaces");
    return 2;
  }
  platform::ScratchRegistry scratch;
  if (!LimitInstances(8)) return 3;
  const std::wstring parentKey = scratch.base() + L"\\Parent";
  const std::wstring childKey = scratch.base() + L"\\Child";
  Watcher parent;
  if (!Write(parentKey, 0) || !Write(childKey, 0) || !parent.Arm(parentKey)) return 4;
  pid_t child = Fork([&] {
    Watcher own;
    if (!own.Arm(childKey)) return 1;
    return Write(childKey, 1) && own.SawValue(1) ? 0 : 2;
  });
  if (child <= 0) return 5;
  int code = Reap(child, 2 * kSignalMs);
  if (code != 0) {
    std::fprintf(stderr, "the child ended with %d\n", code);
    return 6;
  }
  return Write(parentKey, 1) && parent.SawValue(1) ? 0 : 7;
}

TEST(ChangeNotifierForkSharedTest, AChildWatchesBeyondTheCapWithAReaderOfItsOwn) {
  if (!NamespacesAvailable()) GTEST_SKIP() << "this machine gives no user namespaces";
  if (!kAllocatorSurvivesFork) {
    GTEST_SKIP() << "AddressSanitizer's allocator may be left locked in a child of threads";
  }
  if (!zorvamx::testing::kChildMayStartThreads) {
    GTEST_SKIP() << "ThreadSanitizer ends a child of threads that starts a thread";
  }
  // A fresh process: the namespaces need a single thread.
  ExpectZeroFromAFreshProcess(RunForkOnTheSharedNotifier);
}

}  // namespace
}  // namespace zorvamx::platform_test
