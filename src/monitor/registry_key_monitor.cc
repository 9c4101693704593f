#include "monitor/registry_key_monitor.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "monitor/registry_value_changed_observer.h"
#include "monitor/elapsed_seconds.h"
#include "platform/change_signal.h"
#include "platform/event.h"
#include "platform/registry.h"
#include "platform/thread.h"

namespace zorvamx::monitor {

using platform::ChangeSignal;
using platform::Event;
using platform::KeyAccess;
using platform::RegistryKey;
using platform::Thread;
using platform::WaitResult;

namespace {
constexpr uint32_t kThreadStopTimeoutMs = 10000;
}  // namespace

// Everything the two threads touch, held by them until they have ended.
struct RegistryKeyMonitor::State {
  explicit State(std::wstring path)
      : keyPath(std::move(path)),
        keyChangedEvent(ChangeSignal::Create()),
        changesPendingEvent(Event::Create(false)),
        lastNotifyTime(ElapsedSeconds()) {}

  void NotifyObservers(const RegistryKey& key) {
    for (const auto& observer : observers) {
      if (!running.load()) return;  // nothing is called once a stop is requested
      observer->OnRegistryValueChanged(key);
    }
  }

  void RunWatcher();
  void RunDispatcher();
  void DeliverEachChange(const RegistryKey& key);
  void DeliverCoalesced(const RegistryKey& key);
  bool ChangesLeft();

  const std::wstring keyPath;
  std::vector<std::shared_ptr<RegistryValueChangedObserver>> observers;
  // Auto-reset: the watcher's wait takes the signal.
  const std::unique_ptr<ChangeSignal> keyChangedEvent;
  std::atomic<bool> running{false};
  std::atomic<int32_t> pendingChanges{0};
  const std::unique_ptr<Event> changesPendingEvent;
  float lastNotifyTime;  // dispatcher thread only, once started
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
#endif
};

// The first request is in place when the thread starts.
void RegistryKeyMonitor::State::RunWatcher() {
  RegistryKey& key = watcherKey;
  while (running.load()) {
    WaitResult waited = keyChangedEvent->Wait();
    if (!running.load()) break;
    // Renew the request before waking the dispatcher: a change made after
    // the dispatcher's read is then always caught by a request, also where
    // the system does not keep changes between a signal and the next
    // request.
    bool renewed = key.RequestChangeNotification(*keyChangedEvent);
    if (waited == WaitResult::kSignalled) {
      pendingChanges.fetch_add(1);
      changesPendingEvent->Set();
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
    if (changesPendingEvent->Wait() != WaitResult::kSignalled || !running.load()) continue;
    if (minimumInterval > 0.0f)
      DeliverCoalesced(*key);
    else
      DeliverEachChange(*key);
  }
  ShareDispatcherKey(nullptr);
}

// One pass per counted change. The wake-up is cleared before draining, so a
// change counted at any later moment sets it again and is delivered without
// waiting for another change.
void RegistryKeyMonitor::State::DeliverEachChange(const RegistryKey& key) {
  changesPendingEvent->Reset();
  while (running.load() && ChangesLeft()) {
    NotifyObservers(key);
    pendingChanges.fetch_sub(1);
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
  // A wake-up whose change an earlier pass already took: nothing to deliver.
  changesPendingEvent->Reset();
  if (pendingChanges.load() == 0) return;
  while (running.load()) {
    float elapsed = ElapsedSeconds() - lastNotifyTime;
    if (!(elapsed < minimumInterval)) break;
    int32_t before = pendingChanges.load();
    platform::SleepMilliseconds(static_cast<uint32_t>((minimumInterval - elapsed) * 1000.0f));
    if (pendingChanges.load() > before) lastNotifyTime = ElapsedSeconds();
  }
  if (!running.load()) return;
  // Take the changes before reading the key: whatever is counted from here on
  // sets the wake-up again and gets a pass of its own.
  changesPendingEvent->Reset();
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

int RegistryKeyMonitor::pendingChangesForTesting() const { return state_->pendingChanges.load(); }
#endif

}  // namespace zorvamx::monitor
