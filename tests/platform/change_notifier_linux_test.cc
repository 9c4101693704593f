// Change watching in the Linux stand-in where the system limits it: an
// inotify instance refused and then granted, a watch the kernel will not
// add, no /proc; a key folder swapped before its first request, and one
// deleted while another handle holds it open.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/inotify_limits_linux.h"
#include "platform/scratch_fixture.h"
#include "platform/thread.h"
#include "platform/text_encoding.h"
#include "platform/tooling/change_request_problem.h"

namespace zorvamx::platform_test {
namespace {

using platform::ChangeSignal;
using platform::KeyAccess;
using platform::RegistryKey;
using platform::WaitResult;

struct LimitCase {
  const char* label;
  const char* limit;  // below /proc/sys/user, 0 for the first request; null: none
  int refusedWith;    // the first request's error
  bool hideProc;      // /proc covered by an empty file system throughout
  const char* told;   // what the tools tell of that error
};

#define CHILD_EXPECT(condition)                                                        \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "failed at line %d: %s (error %d)\n", __LINE__, #condition, \
                   key.ChangeRequestError());                                          \
      return 1;                                                                        \
    }                                                                                  \
  } while (false)

// In a child process: a fresh scratch registry with one key, a handle to
// it open for reading and a signal for its change requests.
struct WatchedKey {
  platform::ScratchRegistry scratch;
  const std::wstring path = scratch.base() + L"\\Watched";
  RegistryKey key;
  std::unique_ptr<ChangeSignal> signal = ChangeSignal::Create();

  bool Make() {
    if (!platform::CreateKey(path)) return false;
    key = RegistryKey::Open(path, KeyAccess::kRead);
    return key && signal;
  }
};

// The whole case, in a process of its own: 0 when every step held.
int RunLimitCase(const LimitCase& c) {
  if (!EnterNamespaces(c.hideProc)) {
    std::perror("namespaces");
    return 2;
  }
  if (c.hideProc && mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
    std::perror("mount over /proc");
    return 2;
  }
  WatchedKey watched;
  const std::wstring& path = watched.path;
  RegistryKey& key = watched.key;
  std::unique_ptr<ChangeSignal>& signal = watched.signal;
  CHILD_EXPECT(watched.Make());
  if (c.limit != nullptr) {
    const std::string limit = std::string("/proc/sys/user/") + c.limit;
    const std::string granted = ReadText(limit);
    CHILD_EXPECT(WriteText(limit, "0"));
    CHILD_EXPECT(!key.RequestChangeNotification(*signal));
    CHILD_EXPECT(key.ChangeRequestError() == c.refusedWith);
    CHILD_EXPECT(platform::Utf8FromWide(platform::ChangeRequestProblem(key.ChangeRequestError()))
                     .find(c.told) != std::string::npos);
    CHILD_EXPECT(WriteText(limit, granted));
  }
  // Granted now: the refusal was not kept.
  CHILD_EXPECT(key.RequestChangeNotification(*signal));
  CHILD_EXPECT(key.ChangeRequestError() == 0);
  // A writer closed again: a handle that has written keeps its folder open,
  // which holds back the kernel's report of the folder's deletion below.
  CHILD_EXPECT(RegistryKey::Open(path, KeyAccess::kWrite).SetDword(L"V", 1));
  CHILD_EXPECT(signal->WaitFor(kSignalMs) == WaitResult::kSignalled);
  // The watch follows the key's end too.
  CHILD_EXPECT(key.RequestChangeNotification(*signal));
  CHILD_EXPECT(platform::DeleteKeyTree(path));
  CHILD_EXPECT(signal->WaitFor(kSignalMs) == WaitResult::kSignalled);
  CHILD_EXPECT(!key.RequestChangeNotification(*signal));
  CHILD_EXPECT(key.ChangeRequestError() == ENOENT);
  return 0;
}

class ChangeNotifierLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ChangeNotifierLimitTest, RequestFailsWhileRefusedAndWatchesOnceGranted) {
  if (!NamespacesAvailable()) GTEST_SKIP() << "this machine gives no user namespaces";
  // A fresh process: the notifier is made once per process, and the
  // namespaces need a single thread.
  ExpectZeroFromAFreshProcess([this] { return RunLimitCase(GetParam()); });
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ChangeNotifierLimitTest,
    ::testing::Values(LimitCase{"InstanceRefusedThenGranted", "max_inotify_instances", EUSERS,
                                false, "fs.inotify.max_user_instances"},
                      LimitCase{"WatchRefusedThenGranted", "max_inotify_watches", ENOSPC, false,
                                "fs.inotify.max_user_watches"},
                      LimitCase{"ProcAbsent", nullptr, 0, true, ""}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.label; });

// A thread that began waiting before this process watched anything polls no
// change queue yet: the request that arms its signal, and so makes the
// queue, must get it to read the queue, or the change below is never seen.
int RunWaitBeforeTheFirstRequest() {
  WatchedKey watched;
  const std::wstring& path = watched.path;
  RegistryKey& key = watched.key;
  std::unique_ptr<ChangeSignal>& signal = watched.signal;
  std::unique_ptr<platform::Event> waiting = platform::Event::Create(false);
  CHILD_EXPECT(watched.Make() && waiting);
  std::atomic<WaitResult> result{WaitResult::kFailed};
  std::unique_ptr<platform::Thread> waiter = platform::Thread::Start([&] {
    waiting->Set();
    result = signal->WaitFor(kSignalMs);
  });
  CHILD_EXPECT(waiter != nullptr);
  CHILD_EXPECT(waiting->WaitFor(kSignalMs) == WaitResult::kSignalled);
  platform::SleepMilliseconds(50);  // well inside its wait by now
  CHILD_EXPECT(key.RequestChangeNotification(*signal));
  CHILD_EXPECT(RegistryKey::Open(path, KeyAccess::kWrite).SetDword(L"V", 1));
  CHILD_EXPECT(waiter->JoinFor(kSignalMs * 2));
  CHILD_EXPECT(result.load() == WaitResult::kSignalled);
  return 0;
}

TEST(ChangeNotifierStartTest, AWaitBegunBeforeTheFirstRequestSeesTheChange) {
  // A fresh process, so that no change queue exists yet.
  ExpectZeroFromAFreshProcess(RunWaitBeforeTheFirstRequest);
}

// Past the process's share of inotify instances (an eighth of the user's
// limit, lowered here to 16: one private instance), the remaining keys
// share one queue, read for all of them. Each change here concerns one key
// and waits to be seen before the next; half-way, every waiter but the
// last stops and closes its key, and the last one must still see its
// changes.
int RunBeyondTheInstanceCap() {
  constexpr int kKeys = 8;
  constexpr uint32_t kChanges = 20;
  if (!EnterNamespaces(false)) {
    std::perror("namespaces");
    return 2;
  }
  WatchedKey base;  // the scratch registry; its key is not watched
  const std::wstring& path = base.path;
  RegistryKey& key = base.key;  // for CHILD_EXPECT's report
  CHILD_EXPECT(base.Make());
  CHILD_EXPECT(WriteText("/proc/sys/user/max_inotify_instances", "16"));
  std::vector<std::wstring> paths;
  for (int k = 0; k < kKeys; ++k) {
    paths.push_back(path + L"\\K" + std::to_wstring(k));
    CHILD_EXPECT(platform::CreateKey(paths.back()));
    CHILD_EXPECT(RegistryKey::Open(paths.back(), KeyAccess::kWrite).SetDword(L"V", 0));
  }
  // Instances the process holds besides the watches' (the stand-in's name
  // cache keeps one for the folders whose names it remembers).
  const int others = InotifyInstances();
  auto lastChange = [&](int k) { return k == kKeys - 1 ? kChanges : kChanges / 2; };
  std::atomic<uint32_t> seen[kKeys] = {};
  std::vector<std::unique_ptr<platform::Thread>> threads;
  for (int k = 0; k < kKeys; ++k) {
    std::atomic<bool> armed{false};
    threads.push_back(platform::Thread::Start([&, k] {
      RegistryKey watched = RegistryKey::Open(paths[k], KeyAccess::kRead);
      std::unique_ptr<ChangeSignal> signal = ChangeSignal::Create();
      bool ok = watched && signal && watched.RequestChangeNotification(*signal);
      armed = true;
      // No time-out: a waiter that nobody wakes any more hangs, and the
      // writer below gives up on it.
      while (ok && signal->Wait() == WaitResult::kSignalled &&
             watched.RequestChangeNotification(*signal)) {
        uint32_t value = 0, size = sizeof value;
        if (!watched.QueryValue(L"V", nullptr, &value, &size)) break;
        seen[k] = value;
        if (value >= lastChange(k)) return;
      }
    }));
    CHILD_EXPECT(threads.back() != nullptr);
    // One at a time, so that the first keys get the instances.
    while (!armed.load()) platform::SleepMilliseconds(1);
  }
  platform::SleepMilliseconds(20);                 // all in their waits
  CHILD_EXPECT(InotifyInstances() == others + 2);  // the shared one and one key's
  for (uint32_t change = 1; change <= kChanges; ++change) {
    for (int k = 0; k < kKeys; ++k) {
      if (change > lastChange(k)) continue;
      CHILD_EXPECT(RegistryKey::Open(paths[k], KeyAccess::kWrite).SetDword(L"V", change));
      for (int waited = 0; seen[k].load() < change; ++waited) {
        if (waited == static_cast<int>(kSignalMs)) {
          std::fprintf(stderr, "key %d: change %u not seen\n", k, change);
          return 1;  // its thread is left waiting; the process ends
        }
        platform::SleepMilliseconds(1);
      }
    }
  }
  for (auto& thread : threads) CHILD_EXPECT(thread->JoinFor(kSignalMs));
  return 0;
}

TEST(ChangeNotifierCapTest, KeysBeyondTheInstanceCapShareOneQueueAndLoseNothing) {
  if (!NamespacesAvailable()) GTEST_SKIP() << "this machine gives no user namespaces";
  ExpectZeroFromAFreshProcess(RunBeyondTheInstanceCap);
}

// The first request watches the folder the key's path names then; a folder
// put there since the handle was opened is another key, as on Windows a key
// deleted and made again is.
struct SwapCase {
  const char* label;
  void (*swap)(const std::string& folder, const std::string& moved);
};

class ChangeRequestSwapTest : public ScratchTest, public ::testing::WithParamInterface<SwapCase> {
 protected:
  // The folder of an ASCII key path.
  std::string Folder(const std::wstring& key) const {
    std::string path = scratch_.rootFolder() + "/";
    for (wchar_t c : key) path += c == L'\\' ? '/' : static_cast<char>(c);
    return path;
  }
};

TEST_P(ChangeRequestSwapTest, RequestFailsOnAFolderSwappedSinceTheOpen) {
  const std::wstring path = Key(L"K");
  ASSERT_TRUE(platform::CreateKey(path));
  RegistryKey key = RegistryKey::Open(path, KeyAccess::kRead);
  ASSERT_TRUE(key);
  GetParam().swap(Folder(path), Folder(path) + "-moved");
  std::unique_ptr<ChangeSignal> signal = NewSignal();
  EXPECT_FALSE(key.RequestChangeNotification(*signal));
  EXPECT_EQ(key.ChangeRequestError(), ENOENT);
}

INSTANTIATE_TEST_SUITE_P(Swaps, ChangeRequestSwapTest,
                         ::testing::Values(SwapCase{"MovedAway",
                                                    [](const std::string& f, const std::string& m) {
                                                      ASSERT_EQ(rename(f.c_str(), m.c_str()), 0);
                                                    }},
                                           SwapCase{"FolderMadeAgain",
                                                    [](const std::string& f, const std::string& m) {
                                                      ASSERT_EQ(rename(f.c_str(), m.c_str()), 0);
                                                      ASSERT_EQ(mkdir(f.c_str(), 0755), 0);
                                                    }},
                                           SwapCase{"LinkToTheMovedFolder",
                                                    [](const std::string& f, const std::string& m) {
                                                      ASSERT_EQ(rename(f.c_str(), m.c_str()), 0);
                                                      ASSERT_EQ(symlink(m.c_str(), f.c_str()), 0);
                                                    }}),
                         [](const ::testing::TestParamInfo<SwapCase>& info) {
                           return info.param.label;
                         });

// A handle that has read or written keeps its key's folder open, and the
// kernel reports a folder's own deletion only once nothing holds it: the
// pending request must still be signalled, and the next one refused.
class ChangeRequestHeldOpenTest : public ScratchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChangeRequestHeldOpenTest, DeletionWhileAnotherHandleHoldsTheFolderEndsTheWatch) {
  const bool withValue = GetParam();
  const std::wstring path = Key(L"K");
  ASSERT_TRUE(platform::CreateKey(path));
  if (withValue) WriteDword(path, L"V", 1);
  RegistryKey watcher = RegistryKey::Open(path, KeyAccess::kRead);
  RegistryKey reader = RegistryKey::Open(path, KeyAccess::kRead);
  ASSERT_TRUE(watcher && reader);
  uint32_t value = 0, size = sizeof value;
  reader.QueryValue(L"V", nullptr, &value, &size);  // from here on it holds the folder
  std::unique_ptr<ChangeSignal> signal = NewSignal();
  ASSERT_TRUE(watcher.RequestChangeNotification(*signal));
  ASSERT_TRUE(platform::DeleteKeyTree(path));
  EXPECT_EQ(signal->WaitFor(kSignalMs), WaitResult::kSignalled);
  EXPECT_FALSE(watcher.RequestChangeNotification(*signal));
  EXPECT_EQ(watcher.ChangeRequestError(), ENOENT);
}

INSTANTIATE_TEST_SUITE_P(Keys, ChangeRequestHeldOpenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithAValue" : "Empty";
                         });

}  // namespace
}  // namespace zorvamx::platform_test
