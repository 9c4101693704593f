// One-shot change requests: what fires them, what does not, and that no
// change is lost or reported on a freed handle.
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
using platform::CreateKey;
using platform::DeleteKeyTree;
using platform::KeyAccess;
using platform::RegistryKey;
using platform::WaitResult;

// `watched` is the key under watch; `Sub` is a direct subkey of it.
struct NotifyCase {
  // Used as the suffix of the test name, where GoogleTest accepts only letters, digits and
  // underscores and no duplicates within a suite.
  const char* label;
  // Runs before the watching handle is opened and the request made, so nothing it writes can fire
  // the request.
  void (*arrange)(const std::wstring& watched);
  void (*act)(const std::wstring& watched);
  // Chooses the expected result and also the time limit. A firing case returns as soon as the
  // signal arrives, while a passing quiet case waits out the whole of kQuietMs.
  bool fires;
};

// Writes through a handle of its own that closes on return, so the change never comes through the
// watched handle. A failed ASSERT leaves only this helper: the test is marked as failed, but its
// caller carries on with the next line.
void Set(const std::wstring& key, const wchar_t* name, uint32_t value) {
  RegistryKey opened = RegistryKey::Open(key, KeyAccess::kWrite);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(opened.SetDword(name, value));
}
void Nothing(const std::wstring&) {}
// Stores 1 so that the cases that later write 2 to the same value really change its data.
void MakeValue(const std::wstring& w) { Set(w, L"V", 1); }
void MakeSub(const std::wstring& w) { ASSERT_TRUE(CreateKey(w + L"\\Sub")); }
void MakeSubWithValue(const std::wstring& w) {
  MakeSub(w);
  Set(w + L"\\Sub", L"V", 1);
}
// One call creates Sub as well when it is absent. As an act it therefore needs MakeSub as its
// arrange step; otherwise the new direct subkey would itself fire the request.
void MakeGrandchild(const std::wstring& w) { ASSERT_TRUE(CreateKey(w + L"\\Sub\\Grand")); }
void MakeGrandchildWithValue(const std::wstring& w) {
  MakeGrandchild(w);
  Set(w + L"\\Sub\\Grand", L"V", 1);
}

class RegistryNotifyTest : public ScratchTest, public ::testing::WithParamInterface<NotifyCase> {
 protected:
  // A fatal failure here keeps GoogleTest from running the test body, so the body can rely on the
  // key being there.
  void SetUp() override { ASSERT_TRUE(CreateKey(Watched())); }
  std::wstring Watched() const { return Key(L"Watched"); }
};

TEST_P(RegistryNotifyTest, SignalsExactlyForChangesOfTheKeyItself) {
  const NotifyCase& c = GetParam();
  c.arrange(Watched());
  RegistryKey key = RegistryKey::Open(Watched(), KeyAccess::kRead);
  ASSERT_TRUE(key);
  // Declared after the key and so destroyed before it. In the quiet cases that happens while the
  // request is still pending.
  std::unique_ptr<ChangeSignal> event = NewSignal();
  ASSERT_TRUE(key.RequestChangeNotification(*event));
  // The change is finished before the wait begins, so the signal has to stay set until someone
  // waits for it.
  c.act(Watched());
  if (c.fires) {
    EXPECT_EQ(event->WaitFor(kSignalMs), WaitResult::kSignalled);
  } else {
    EXPECT_EQ(event->WaitFor(kQuietMs), WaitResult::kTimedOut);
  }
}

// The firing rows change the values of the watched key or its list of direct subkeys; the quiet
// rows touch something deeper, above or beside it. ParentValueChanged cuts the path at its last
// backslash to get the parent. SiblingAdded appends without a backslash, giving WatchedSibling,
// which catches a watch that compares paths by prefix only.
INSTANTIATE_TEST_SUITE_P(
    Changes, RegistryNotifyTest,
    ::testing::Values(
        NotifyCase{"ValueAdded", Nothing, [](const std::wstring& w) { Set(w, L"New", 1); }, true},
        NotifyCase{"ValueAddedByAnotherProcess", Nothing,
                   [](const std::wstring& w) {
                     // The exit code is known only once the writer has ended, so its change is
                     // complete before the test starts to wait.
                     ASSERT_EQ(WriterExitCode({L"set", w, L"FromOutside", L"5"}), 0);
                   },
                   true},
        NotifyCase{"ValueChanged", MakeValue, [](const std::wstring& w) { Set(w, L"V", 2); }, true},
        NotifyCase{"ValueChangedInOtherCase", MakeValue,
                   [](const std::wstring& w) { Set(w, L"v", 2); }, true},
        NotifyCase{"ValueDeleted", MakeValue,
                   [](const std::wstring& w) { ASSERT_TRUE(platform::DeleteValue(w, L"V")); },
                   true},
        NotifyCase{"SubkeyAdded", Nothing, MakeSub, true},
        NotifyCase{"SubkeyDeleted", MakeSub,
                   [](const std::wstring& w) { ASSERT_TRUE(DeleteKeyTree(w + L"\\Sub")); }, true},
        NotifyCase{"SubkeyTreeDeleted", MakeGrandchildWithValue,
                   [](const std::wstring& w) { ASSERT_TRUE(DeleteKeyTree(w + L"\\Sub")); }, true},
        NotifyCase{"NothingDone", MakeValue, Nothing, false},
        NotifyCase{"SubkeyValueChanged", MakeSubWithValue,
                   [](const std::wstring& w) { Set(w + L"\\Sub", L"V", 2); }, false},
        NotifyCase{"SubkeyValueAdded", MakeSub,
                   [](const std::wstring& w) { Set(w + L"\\Sub", L"New", 2); }, false},
        NotifyCase{"GrandchildAdded", MakeSub, MakeGrandchild, false},
        NotifyCase{"GrandchildValueChanged", MakeGrandchildWithValue,
                   [](const std::wstring& w) { Set(w + L"\\Sub\\Grand", L"V", 2); }, false},
        NotifyCase{"GrandchildDeleted", MakeGrandchild,
                   [](const std::wstring& w) { ASSERT_TRUE(DeleteKeyTree(w + L"\\Sub\\Grand")); },
                   false},
        NotifyCase{"ParentValueChanged", Nothing,
                   [](const std::wstring& w) { Set(w.substr(0, w.rfind(L'\\')), L"P", 1); }, false},
        NotifyCase{"SiblingAdded", Nothing,
                   [](const std::wstring& w) { ASSERT_TRUE(CreateKey(w + L"Sibling")); }, false}),
    [](const ::testing::TestParamInfo<NotifyCase>& info) { return info.param.label; });

using RegistryChangeRequestTest = ScratchTest;

TEST_F(RegistryChangeRequestTest, SignalIsOneShot) {
  ASSERT_TRUE(CreateKey(Key(L"W")));
  RegistryKey key = RegistryKey::Open(Key(L"W"), KeyAccess::kRead);
  std::unique_ptr<ChangeSignal> event = NewSignal();
  ASSERT_TRUE(key.RequestChangeNotification(*event));
  Set(Key(L"W"), L"V", 1);
  // Must succeed before going on: this wait also uses up the signal. If it stayed set, the second
  // wait would return at once and say nothing about the second change.
  ASSERT_EQ(event->WaitFor(kSignalMs), WaitResult::kSignalled);
  // Without a new request the same event stays quiet.
  Set(Key(L"W"), L"V", 2);
  EXPECT_EQ(event->WaitFor(kQuietMs), WaitResult::kTimedOut);
}

// A monitor makes its first request on the thread that starts it, which may
// end long before the key changes.
TEST_F(RegistryChangeRequestTest, RequestOutlivesTheThreadThatMadeIt) {
  ASSERT_TRUE(CreateKey(Key(L"W")));
  RegistryKey key = RegistryKey::Open(Key(L"W"), KeyAccess::kRead);
  std::unique_ptr<ChangeSignal> event = NewSignal();
  ASSERT_TRUE(key);
  // Carries the result out of the other thread, so that the check is made on the test's own
  // thread. The lambda holds this flag, the key and the event by reference, so all three must
  // outlive it.
  std::atomic<bool> requested{false};
  std::unique_ptr<platform::Thread> requester =
      platform::Thread::Start([&] { requested = key.RequestChangeNotification(*event); });
  ASSERT_NE(requester, nullptr);
  // The thread has to be gone before the quiet wait below, since its end is the very thing being
  // tested.
  ASSERT_TRUE(requester->JoinFor(kSignalMs));
  ASSERT_TRUE(requested.load());
  // On Windows a RegNotifyChangeKeyValue request is signalled when the thread that made it exits,
  // unless it was made with REG_NOTIFY_THREAD_AGNOSTIC. A signal here would be such a false
  // report.
  EXPECT_EQ(event->WaitFor(kQuietMs), WaitResult::kTimedOut);  // its end is no change
  Set(Key(L"W"), L"V", 1);
  EXPECT_EQ(event->WaitFor(kSignalMs), WaitResult::kSignalled);
}

TEST_F(RegistryChangeRequestTest, ChangeBetweenSignalAndNextRequestIsReportedAtThatRequest) {
  // Asks the system at run time instead of testing for a platform, because the behaviour differs
  // between systems that offer the same calls.
  if (!platform::ScratchRegistry::KeepsChangeBetweenRequests()) {
    GTEST_SKIP() << "this system drops a change made between a signal and the next request "
                    "(Wine 8 does)";
  }
  ASSERT_TRUE(CreateKey(Key(L"W")));
  RegistryKey key = RegistryKey::Open(Key(L"W"), KeyAccess::kRead);
  std::unique_ptr<ChangeSignal> event = NewSignal();
  ASSERT_TRUE(key.RequestChangeNotification(*event));
  Set(Key(L"W"), L"V", 1);
  ASSERT_EQ(event->WaitFor(kSignalMs), WaitResult::kSignalled);
  Set(Key(L"W"), L"V", 0);  // while no request is pending
  // Nothing is written after this request, so the signal expected below can only come from the
  // change from 1 to 0 made before it.
  ASSERT_TRUE(key.RequestChangeNotification(*event));
  EXPECT_EQ(event->WaitFor(kSignalMs), WaitResult::kSignalled);
}

// A watch ends with its key: once the key or a parent is deleted, every
// system refuses the next request. Systems differ in whether a request
// pending at that moment is signalled.
struct GoneCase {
  const char* label;
  const wchar_t* watched;  // created, with a value when `withValue`
  // Either the watched key itself or a parent of it: deleting Parent must end a watch on
  // Parent\Child too.
  const wchar_t* deleted;
  bool withValue;
  bool armed;  // a request is pending when the key goes
};

class RegistryWatchEndTest : public ScratchTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(RegistryWatchEndTest, NextRequestFailsOnceTheKeyIsGone) {
  const GoneCase& c = GetParam();
  ASSERT_TRUE(CreateKey(Key(c.watched)));
  if (c.withValue) Set(Key(c.watched), L"V", 1);
  // Opened before the deletion, so the handle outlives the key it refers to. Opening afterwards
  // would merely test an absent path.
  RegistryKey key = RegistryKey::Open(Key(c.watched), KeyAccess::kRead);
  std::unique_ptr<ChangeSignal> event = NewSignal();
  if (c.armed) {
    ASSERT_TRUE(key.RequestChangeNotification(*event));
  }
  ASSERT_TRUE(DeleteKeyTree(Key(c.deleted)));
  // Gives a signal caused by the deletion time to arrive. The result is dropped because either
  // outcome is allowed.
  if (c.armed) event->WaitFor(kQuietMs);
  // A fresh signal keeps this request apart from the earlier one, whose event may be set or still
  // pending. Only the refusal is checked.
  std::unique_ptr<ChangeSignal> next = NewSignal();
  EXPECT_FALSE(key.RequestChangeNotification(*next));
}

INSTANTIATE_TEST_SUITE_P(
    Deletions, RegistryWatchEndTest,
    ::testing::Values(GoneCase{"EmptyKeyWhileArmed", L"Doomed", L"Doomed", false, true},
                      GoneCase{"KeyWithValueWhileArmed", L"Doomed", L"Doomed", true, true},
                      GoneCase{"ParentWhileArmed", L"Parent\\Child", L"Parent", false, true},
                      GoneCase{"KeyBeforeAnyRequest", L"Doomed", L"Doomed", false, false}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return info.param.label; });

TEST_F(RegistryChangeRequestTest, HandlesOnOneKeyWatchIndependently) {
  ASSERT_TRUE(CreateKey(Key(L"W")));
  RegistryKey first = RegistryKey::Open(Key(L"W"), KeyAccess::kRead);
  std::unique_ptr<ChangeSignal> firstEvent = NewSignal();
  ASSERT_TRUE(first.RequestChangeNotification(*firstEvent));
  {
    // The lower-case spelling opens the same key, so the single write below has to reach both
    // handles.
    RegistryKey second = RegistryKey::Open(Key(L"w"), KeyAccess::kRead);
    std::unique_ptr<ChangeSignal> secondEvent = NewSignal();
    ASSERT_TRUE(second.RequestChangeNotification(*secondEvent));
    Set(Key(L"W"), L"V", 1);
    EXPECT_EQ(secondEvent->WaitFor(kSignalMs), WaitResult::kSignalled);
    ASSERT_EQ(firstEvent->WaitFor(kSignalMs), WaitResult::kSignalled);
    // Arms the second handle again so that it closes with a request pending. That must not disturb
    // the first handle, which the rest of the test checks.
    ASSERT_TRUE(second.RequestChangeNotification(*secondEvent));
  }  // the second handle closes while armed
  ASSERT_TRUE(first.RequestChangeNotification(*firstEvent));
  Set(Key(L"W"), L"V", 2);
  EXPECT_EQ(firstEvent->WaitFor(kSignalMs), WaitResult::kSignalled);
}

TEST_F(RegistryChangeRequestTest, SignalMayGoAwayWhileArmed) {
  ASSERT_TRUE(CreateKey(Key(L"W")));
  RegistryKey key = RegistryKey::Open(Key(L"W"), KeyAccess::kRead);
  {
    // Destroyed at the end of this block while its request is pending and the key is still open,
    // so the next change completes a request whose owner is gone.
    std::unique_ptr<ChangeSignal> doomed = NewSignal();
    ASSERT_TRUE(key.RequestChangeNotification(*doomed));
  }
  Set(Key(L"W"), L"V", 1);  // signals what is left of the event
  std::unique_ptr<ChangeSignal> event = NewSignal();
  // The same handle must still accept a request with a new signal after the orphaned one was
  // completed.
  ASSERT_TRUE(key.RequestChangeNotification(*event));
  Set(Key(L"W"), L"V", 2);
  EXPECT_EQ(event->WaitFor(kSignalMs), WaitResult::kSignalled);
}

TEST_F(RegistryChangeRequestTest, KeysMayCloseWhileChangesArrive) {
  // Many short-lived watched handles on several threads while a writer keeps
  // changing their keys; each must close cleanly whether or not its signal
  // came.
  constexpr int kThreads = 4;
  // Only the 25 even rounds wait, for up to 50 ms each, so one watcher spends at most about 1.25
  // seconds in waits, far below the join limit.
  constexpr int kRounds = 50;
  for (int t = 0; t < kThreads; ++t) ASSERT_TRUE(CreateKey(Key(L"W" + std::to_wstring(t))));
  std::atomic<bool> stop{false};
  // Counts errors from the worker threads; the test thread checks the total once all of them have
  // been joined.
  std::atomic<int> failures{0};
  std::unique_ptr<platform::Thread> writer = platform::Thread::Start([&] {
    std::vector<RegistryKey> keys;
    for (int t = 0; t < kThreads; ++t) {
      keys.push_back(RegistryKey::Open(Key(L"W" + std::to_wstring(t)), KeyAccess::kWrite));
    }
    for (uint32_t i = 0; !stop; ++i) {
      // The writer visits the keys in turn: i = 5 writes 5 to W1 and i = 9 writes 9 there, so each
      // write to a key changes its data. A key that did not open shows up here as a failed write.
      if (!keys[i % kThreads].SetDword(L"V", i)) ++failures;
    }
  });
  ASSERT_NE(writer, nullptr);
  std::vector<std::unique_ptr<platform::Thread>> watchers;
  for (int t = 0; t < kThreads; ++t) {
    std::wstring path = Key(L"W" + std::to_wstring(t));
    // The path is copied because the loop variable dies with each iteration, while the thread may
    // still be running.
    watchers.push_back(platform::Thread::Start([&failures, path] {
      for (int round = 0; round < kRounds; ++round) {
        RegistryKey key = RegistryKey::Open(path, KeyAccess::kRead);
        std::unique_ptr<ChangeSignal> event = ChangeSignal::Create();
        if (!key || !key.RequestChangeNotification(*event)) ++failures;
        // Even rounds give the signal time to arrive before the handle closes; odd rounds close at
        // once, usually with the request pending. A timeout is no failure, so the result is
        // ignored.
        if (round % 2 == 0) event->WaitFor(50);
      }
    }));
    // Not an ASSERT, because returning early would destroy the locals that the running threads
    // still use.
    EXPECT_NE(watchers.back(), nullptr);
  }
  for (auto& watcher : watchers) EXPECT_TRUE(watcher == nullptr || watcher->JoinFor(60000));
  // Set only after the watchers are joined, so that changes keep arriving during all of their
  // rounds.
  stop = true;
  EXPECT_TRUE(writer->JoinFor(60000));
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace zorvamx::platform_test
