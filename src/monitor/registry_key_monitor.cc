#include "monitor/registry_key_monitor.h"

#include <atomic>
#include <cstdint>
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
// How long Start waits for the watcher's first change request: only a
// system that has stopped scheduling threads would take this long.
constexpr uint32_t kWatcherStartTimeoutMs = 10000;
}  // namespace

struct RegistryKeyMonitor::State {
  explicit State(std::wstring path)
      : keyPath(std::move(path)),
        keyChangedEvent(ChangeSignal::Create()),
        watcherDoneEvent(Event::Create(true)),
        watcherReadyEvent(Event::Create(false)),
        dispatcherDoneEvent(Event::Create(true)),
        changesPendingEvent(Event::Create(false)),
        lastNotifyTime(ElapsedSeconds()) {}

  void NotifyObservers(const RegistryKey& key) {
    for (RegistryValueChangedObserver* observer : observers) {
      if (!running.load()) return;  // nothing is called once Stop has begun
      observer->OnRegistryValueChanged(key);
    }
  }

  void RunWatcher();
  void RunDispatcher();
  void DeliverEachChange(const RegistryKey& key);
  void DeliverCoalesced(const RegistryKey& key);

  const std::wstring keyPath;
  std::vector<RegistryValueChangedObserver*> observers;
  std::unique_ptr<Thread> watcherThread;
  // Auto-reset: the watcher's wait takes the signal.
  const std::unique_ptr<ChangeSignal> keyChangedEvent;
  const std::unique_ptr<Event> watcherDoneEvent;
  // Set once the first change request is in place, or the watcher has ended.
  const std::unique_ptr<Event> watcherReadyEvent;
  std::atomic<bool> running{false};
  std::atomic<int32_t> pendingChanges{0};
  std::unique_ptr<Thread> dispatcherThread;
  const std::unique_ptr<Event> dispatcherDoneEvent;
  const std::unique_ptr<Event> changesPendingEvent;
  float lastNotifyTime;  // dispatcher thread only, once started
  float minimumInterval = 0.0f;
};

void RegistryKeyMonitor::State::RunWatcher() {
  RegistryKey key = RegistryKey::Open(keyPath, KeyAccess::kRead);
  if (key && key.RequestChangeNotification(*keyChangedEvent)) {
    watcherReadyEvent->Set();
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
  }
  watcherReadyEvent->Set();
  watcherDoneEvent->Set();
}

void RegistryKeyMonitor::State::RunDispatcher() {
  RegistryKey key = RegistryKey::Open(keyPath, KeyAccess::kRead);
  if (key) {
    while (running.load()) {
      if (changesPendingEvent->Wait() != WaitResult::kSignalled || !running.load())
        continue;
      if (minimumInterval > 0.0f)
        DeliverCoalesced(key);
      else
        DeliverEachChange(key);
    }
  }
  dispatcherDoneEvent->Set();
}

// One pass per counted change. The wake-up is cleared before draining, so a
// change counted at any later moment sets it again and is delivered without
// waiting for another change.
void RegistryKeyMonitor::State::DeliverEachChange(const RegistryKey& key) {
  changesPendingEvent->Reset();
  while (running.load() && pendingChanges.load() > 0) {
    NotifyObservers(key);
    pendingChanges.fetch_sub(1);
  }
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

RegistryKeyMonitor::~RegistryKeyMonitor() { Stop(); }

void RegistryKeyMonitor::AddObserver(RegistryValueChangedObserver* observer) {
  state_->observers.push_back(observer);
}

void RegistryKeyMonitor::SetMinimumInterval(float seconds) {
  state_->minimumInterval = seconds;
}

void RegistryKeyMonitor::NotifyNow() {
  RegistryKey key = RegistryKey::Open(state_->keyPath, KeyAccess::kRead);
  if (!key) return;
  for (RegistryValueChangedObserver* observer : state_->observers)
    observer->OnRegistryValueChanged(key);
}

void RegistryKeyMonitor::Start() {
  State& s = *state_;
  if (!s.keyChangedEvent || !s.watcherDoneEvent || !s.watcherReadyEvent ||
      !s.dispatcherDoneEvent || !s.changesPendingEvent || s.running.load())
    return;
  s.running.store(true);
  // Cleared here rather than by the threads themselves, so that a Stop right
  // after Start waits for threads that have not begun to run yet.
  s.dispatcherDoneEvent->Reset();
  s.watcherDoneEvent->Reset();
  s.watcherReadyEvent->Reset();
  s.dispatcherThread = StartThread(*s.dispatcherDoneEvent, [state = state_] {
    state->RunDispatcher();
  });
  s.watcherThread = StartThread(*s.watcherDoneEvent, [state = state_] { state->RunWatcher(); });
  if (s.watcherThread) s.watcherReadyEvent->WaitFor(kWatcherStartTimeoutMs);
}

// A thread that could not be created, or whose creation threw, has ended as
// far as Stop is concerned: its done event is set again.
std::unique_ptr<Thread> RegistryKeyMonitor::StartThread(Event& doneEvent,
                                                        std::function<void()> body) {
  std::unique_ptr<Thread> thread;
  try {
    thread = Thread::Start(std::move(body));
  } catch (...) {
    doneEvent.Set();
    throw;
  }
  if (!thread) doneEvent.Set();
  return thread;
}

void RegistryKeyMonitor::Stop() {
  State& s = *state_;
  if (!s.running.load()) return;
  s.running.store(false);
  s.keyChangedEvent->Set();
  s.changesPendingEvent->Set();
  bool watcherDone = s.watcherDoneEvent->WaitFor(kThreadStopTimeoutMs) == WaitResult::kSignalled;
  bool dispatcherDone =
      s.dispatcherDoneEvent->WaitFor(kThreadStopTimeoutMs) == WaitResult::kSignalled;
  // A thread that has signalled still closes its key and lets go of the
  // state; wait for that too, so no library code runs once Stop returns.
  if (watcherDone && s.watcherThread) s.watcherThread->JoinFor(kThreadStopTimeoutMs);
  if (dispatcherDone && s.dispatcherThread) s.dispatcherThread->JoinFor(kThreadStopTimeoutMs);
  // A thread still running past the bound keeps the state alive and ends by
  // itself; it calls no observer any more.
  s.watcherThread.reset();
  s.dispatcherThread.reset();
}

int RegistryKeyMonitor::pendingChanges() const { return state_->pendingChanges.load(); }

}  // namespace zorvamx::monitor
