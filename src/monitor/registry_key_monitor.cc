#include "monitor/registry_key_monitor.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "monitor/registry_value_changed_observer.h"
#include "monitor/elapsed_seconds.h"
#include "platform/change_signal.h"
#include "platform/registry.h"
#include "platform/thread.h"

namespace zorvamx::monitor {

using platform::ChangeSignal;
using platform::KeyAccess;
using platform::RegistryKey;
using platform::Thread;
using platform::WaitResult;

namespace {
constexpr uint32_t kThreadStopTimeoutMs = 10000;
}  // namespace

// Everything the two threads touch, held by them until they have ended.
//
// Without coalescing the dispatcher holds a change request of its own on its
// key, so that the system wakes it together with the watcher and it reads at
// once. It renews that request before it reads: a change made after the
// renewal is signalled to it, and one made before is read by the read, also
// where the system drops what changes between a signal and the next request.
// While that request is in place the watcher's count wakes no one; the
// count still stands for its change, and the dispatcher's pass made on its
// own signal already took it from the balance. Until the first pass, and
// once the dispatcher's request has failed, the watcher's count wakes the
// dispatcher as before: it renews its request, then counts the change, so
// that a pass begun after the count reads every change its request missed.
struct RegistryKeyMonitor::State {
  explicit State(std::wstring path)
      : keyPath(std::move(path)),
        keyChangedEvent(ChangeSignal::Create()),
        changesPendingEvent(ChangeSignal::Create()),
        lastNotifyTime(ElapsedSeconds()) {}

  void NotifyObservers(const RegistryKey& key) {
    for (const auto& observer : observers) {
      if (!running.load()) return;  // nothing is called once a stop is requested
      observer->OnRegistryValueChanged(key);
    }
  }

  void RunWatcher();
  void RunDispatcher();
  bool PrepareRead(const RegistryKey& key, bool signalled);
  bool RenewOwnRequest(const RegistryKey& key);
  void DeliverEachChange(const RegistryKey& key, bool woken);
  void DeliverCoalesced(const RegistryKey& key);
  bool ChangesLeft();

  const std::wstring keyPath;
  std::vector<std::shared_ptr<RegistryValueChangedObserver>> observers;
  // Auto-reset: the watcher's wait takes the signal.
  const std::unique_ptr<ChangeSignal> keyChangedEvent;
  std::atomic<bool> running{false};
  // Changes counted by the watcher less the passes made for them. Below 0
  // while passes that the dispatcher's own request brought wait for the
  // watcher's counts of the same changes, which need no pass of their own.
  // Where the system drops what changes between a signal and the next
  // request, the watcher may miss a change that request caught, and the
  // passes stay ahead: while the request is in place, it brings a pass
  // after every change anyway.
  std::atomic<int32_t> pendingChanges{0};
  // Wakes the dispatcher: set by the watcher and by Stop, and armed by the
  // dispatcher's own change request. Auto-reset: its wait takes the signal.
  const std::unique_ptr<ChangeSignal> changesPendingEvent;
  // True while the dispatcher waits or is about to: only then does the
  // watcher set changesPendingEvent. A busy dispatcher looks at the count
  // before it waits again.
  std::atomic<bool> dispatcherIdle{false};
  // Whether the dispatcher's own change request is in place: armed, or its
  // signal not taken yet. Written by the dispatcher, read by the watcher.
  // The first is made by the first pass, so that a monitor that sees no
  // change costs no more than one without it.
  std::atomic<bool> ownRequest{false};
  bool ownRequestFailed = false;  // dispatcher thread only
  float lastNotifyTime;           // dispatcher thread only, once started
  float minimumInterval = 0.0f;
  // The dispatcher's key, shared with the owner's thread (ReadNow): the
  // dispatcher lets go of it as it ends, and a read in progress then keeps
  // it open until that read is over. A mutex guards the pointer rather than
  // std::atomic_load: under MinGW-w64 that takes a thread-local slot that an
  // unloaded DLL never gives back.
  std::shared_ptr<const RegistryKey> SharedDispatcherKey() {
    std::lock_guard<std::mutex> lock(dispatcherKeyMutex);
    return dispatcherKey;
  }
  void ShareDispatcherKey(std::shared_ptr<const RegistryKey> key) {
    std::lock_guard<std::mutex> lock(dispatcherKeyMutex);
    dispatcherKey.swap(key);  // the key let go of closes after the unlock
  }

  // Opened by Start. The watcher's is used and closed by the watcher only
  // (Start makes its first change request).
  RegistryKey watcherKey;
  std::mutex dispatcherKeyMutex;
  std::shared_ptr<const RegistryKey> dispatcherKey;
#ifdef ZORVAMX_TEST_SEAMS
  std::function<void()> dispatcherStartHook;
  std::function<void()> drainedHook;
  std::function<void()> watcherRenewalHook;
  std::function<bool()> ownRequestHook;
  std::atomic<int> countedChanges{0};
#endif
};

// The first request is in place when the thread starts.
void RegistryKeyMonitor::State::RunWatcher() {
  RegistryKey& key = watcherKey;
  while (running.load()) {
    WaitResult waited = keyChangedEvent->Wait();
    if (!running.load()) break;
#ifdef ZORVAMX_TEST_SEAMS
    if (watcherRenewalHook) watcherRenewalHook();
#endif
    // Renew the request before counting the change: a change made after the
    // pass that takes this count has begun is then always caught by a
    // request, also where the system does not keep changes between a signal
    // and the next request.
    bool renewed = key.RequestChangeNotification(*keyChangedEvent);
    if (waited == WaitResult::kSignalled) {
      pendingChanges.fetch_add(1);
#ifdef ZORVAMX_TEST_SEAMS
      countedChanges.fetch_add(1);
#endif
      // Looked at after the count: a dispatcher whose request fails looks
      // at the count after saying so, before it waits.
      if (!ownRequest.load() && dispatcherIdle.load()) changesPendingEvent->Set();
    }
    if (!renewed) break;  // e.g. the key was deleted
  }
  key = RegistryKey();
}

void RegistryKeyMonitor::State::RunDispatcher() {
#ifdef ZORVAMX_TEST_SEAMS
  if (dispatcherStartHook) dispatcherStartHook();
#endif
  const std::shared_ptr<const RegistryKey> key = SharedDispatcherKey();
  while (running.load()) {
    dispatcherIdle.store(true);
    bool woken = false;
    if (pendingChanges.load() <= 0) {
      if (changesPendingEvent->Wait() != WaitResult::kSignalled) {
        dispatcherIdle.store(false);
        continue;
      }
      woken = true;
    }
    dispatcherIdle.store(false);
    if (!running.load()) break;
    if (minimumInterval > 0.0f)
      DeliverCoalesced(*key);
    else
      DeliverEachChange(*key, woken);
  }
  ShareDispatcherKey(nullptr);
}

// Before a pass reads: the own request is made, or renewed if it has
// signalled (`signalled`: its signal was taken already), so that every
// change from here on is signalled to the dispatcher. A signal found here
// stands for a change that this pass reads. False when the request failed
// just now.
bool RegistryKeyMonitor::State::PrepareRead(const RegistryKey& key, bool signalled) {
  if (ownRequestFailed) return true;
  if (!signalled && ownRequest.load()) {
    if (changesPendingEvent->WaitFor(0) != WaitResult::kSignalled) return true;  // still armed
  }
  return RenewOwnRequest(key);
}

// Where the system keeps the changes made between two requests, a renewal
// signals at once for those the coming read sees anyway: that signal is
// taken and the request renewed again. A request that fails (the key was
// deleted) is not made again: from then on the watcher's counts bring every
// pass, so none of them may go to a pass made ahead of its count. Those
// counted so far are of changes the coming read sees.
bool RegistryKeyMonitor::State::RenewOwnRequest(const RegistryKey& key) {
  do {
    bool made = true;
#ifdef ZORVAMX_TEST_SEAMS
    if (ownRequestHook) made = ownRequestHook();
#endif
    if (!made || !key.RequestChangeNotification(*changesPendingEvent)) {
      ownRequest.store(false);
      ownRequestFailed = true;
      int32_t balance = pendingChanges.load();
      while (balance < 0 && !pendingChanges.compare_exchange_weak(balance, 0)) {
      }
      return false;
    }
    ownRequest.store(true);
  } while (RegistryKey::ChangesBetweenRequestsKept() &&
           changesPendingEvent->WaitFor(0) == WaitResult::kSignalled);
  return true;
}

// One pass per counted change, and one for each signal of the own request
// (whose count, when it comes, is then already taken): a wake-up while that
// request is in place is a change, counted or not. A pass whose renewal
// fails takes only a count made before its read: one made after it may
// stand for a change that neither request caught, and gets a pass begun
// after it.
void RegistryKeyMonitor::State::DeliverEachChange(const RegistryKey& key, bool woken) {
  bool signalled = woken && ownRequest.load();
  while (running.load() && (signalled || ChangesLeft())) {
    const bool takesACount = PrepareRead(key, signalled) || pendingChanges.load() > 0;
    signalled = false;
    NotifyObservers(key);
    if (takesACount) pendingChanges.fetch_sub(1);
  }
}

bool RegistryKeyMonitor::State::ChangesLeft() {
  if (pendingChanges.load() > 0) return true;
#ifdef ZORVAMX_TEST_SEAMS
  if (drainedHook) drainedHook();
#endif
  return false;
}

// One pass for a burst, no sooner than minimumInterval after the previous
// pass; a change arriving while waiting restarts the quiet period.
void RegistryKeyMonitor::State::DeliverCoalesced(const RegistryKey& key) {
  // Nothing counted: a wake-up whose change an earlier pass already took.
  // The count is taken before the clock is read, so that a change counted
  // after that reading, before the sleep begins, restarts the quiet period
  // as one counted during the sleep does.
  int32_t seen = pendingChanges.load();
  if (seen <= 0) return;
  while (running.load()) {
    float elapsed = ElapsedSeconds() - lastNotifyTime;
    if (!(elapsed < minimumInterval)) break;
    platform::SleepMilliseconds(static_cast<uint32_t>((minimumInterval - elapsed) * 1000.0f));
    const int32_t now = pendingChanges.load();
    if (now > seen) {
      lastNotifyTime = ElapsedSeconds();
      seen = now;
    }
  }
  if (!running.load()) return;
  // Take the changes before reading the key: whatever is counted from here on
  // is seen before the dispatcher waits again and gets a pass of its own.
  pendingChanges.exchange(0);
  NotifyObservers(key);
  lastNotifyTime = ElapsedSeconds();
}

RegistryKeyMonitor::RegistryKeyMonitor(std::wstring keyPath)
    : state_(std::make_shared<State>(std::move(keyPath))) {}

RegistryKeyMonitor::~RegistryKeyMonitor() {
  if (!stopRequested_) Stop();
}

void RegistryKeyMonitor::AddObserver(std::shared_ptr<RegistryValueChangedObserver> observer) {
  state_->observers.push_back(std::move(observer));
}

void RegistryKeyMonitor::SetMinimumInterval(float seconds) { state_->minimumInterval = seconds; }

void RegistryKeyMonitor::NotifyNow() {
  std::shared_ptr<State> state = state_;  // `this` may be gone after a call
  ReadNow([&state](const RegistryKey& key) {
    for (const auto& observer : state->observers) observer->OnRegistryValueChanged(key);
  });
}

// `read` may stop and destroy the monitor: only the state is used after it.
void RegistryKeyMonitor::ReadNow(const std::function<void(const RegistryKey&)>& read) {
  std::shared_ptr<State> state = state_;
  if (std::shared_ptr<const RegistryKey> shared = state->SharedDispatcherKey()) {
    read(*shared);
    return;
  }
  RegistryKey key = RegistryKey::Open(state->keyPath, KeyAccess::kRead);
  if (key) read(key);
}

void RegistryKeyMonitor::Start() {
  State& s = *state_;
  if (!s.keyChangedEvent || !s.changesPendingEvent || s.running.load()) return;
  // Both keys are opened before either thread runs, the dispatcher's first:
  // should the key be replaced in between, the dispatcher holds the old one,
  // whose reads fail, so observers never read a key the watcher does not
  // watch. A key that cannot be opened leaves the monitor silent.
  RegistryKey dispatcherKey = RegistryKey::Open(s.keyPath, KeyAccess::kRead);
  if (!dispatcherKey) return;
  s.watcherKey = RegistryKey::Open(s.keyPath, KeyAccess::kRead);
  if (!s.watcherKey) return;
  s.ShareDispatcherKey(std::make_shared<const RegistryKey>(std::move(dispatcherKey)));
  s.running.store(true);
  // A thread that cannot be created is left out; the other still runs and
  // is stopped as usual.
  dispatcherThread_ = Thread::Start([state = state_] { state->RunDispatcher(); });
  // The first request is made here, so that the key is watched once Start
  // returns without waiting for the watcher to begin. A request that the
  // system ties to this thread and signals at its end costs one pass more.
  if (s.watcherKey.RequestChangeNotification(*s.keyChangedEvent)) {
    watcherThread_ = Thread::Start([state = state_] { state->RunWatcher(); });
  } else {
    changeRequestError_ = s.watcherKey.ChangeRequestError();
  }
  if (!watcherThread_) s.watcherKey = RegistryKey();
}

int RegistryKeyMonitor::ChangeRequestError() const { return changeRequestError_; }

void RegistryKeyMonitor::Stop() {
  RequestStop();
  WaitForThreads();
}

void RegistryKeyMonitor::RequestStop() {
  stopRequested_ = true;
  State& s = *state_;
  if (!s.running.exchange(false)) return;
  // In a forked child the threads are the parent's, and so is the
  // descriptor that wakes the watcher: nothing here to wake.
  const Thread* thread = watcherThread_ ? watcherThread_.get() : dispatcherThread_.get();
  if (thread != nullptr && !thread->InThisProcess()) return;
  s.keyChangedEvent->Set();
  s.changesPendingEvent->Set();
}

// A thread still running past the bound ends by itself and calls no observer
// any more.
bool RegistryKeyMonitor::WaitForThreads() {
  bool ended = true;
  if (watcherThread_ && !watcherThread_->JoinFor(kThreadStopTimeoutMs)) ended = false;
  if (dispatcherThread_ && !dispatcherThread_->JoinFor(kThreadStopTimeoutMs)) ended = false;
  return ended;
}

#ifdef ZORVAMX_TEST_SEAMS
void RegistryKeyMonitor::SetDispatcherStartHookForTesting(std::function<void()> hook) {
  state_->dispatcherStartHook = std::move(hook);
}

void RegistryKeyMonitor::SetDrainedHookForTesting(std::function<void()> hook) {
  state_->drainedHook = std::move(hook);
}

void RegistryKeyMonitor::SetWatcherRenewalHookForTesting(std::function<void()> hook) {
  state_->watcherRenewalHook = std::move(hook);
}

void RegistryKeyMonitor::SetOwnRequestHookForTesting(std::function<bool()> hook) {
  state_->ownRequestHook = std::move(hook);
}

int RegistryKeyMonitor::pendingChangesForTesting() const { return state_->pendingChanges.load(); }

int RegistryKeyMonitor::countedChangesForTesting() const { return state_->countedChanges.load(); }

bool RegistryKeyMonitor::dispatcherIdleForTesting() const { return state_->dispatcherIdle.load(); }
#endif

}  // namespace zorvamx::monitor
