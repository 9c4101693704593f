// Watches one registry key below the machine root and, after every change of
// it, calls each observer with an open handle to the key. Two threads: a
// watcher that only waits for the system's change signal and counts changes,
// and a dispatcher that calls the observers. The dispatcher also holds a
// change request of its own, renewed before each read, so that it begins to
// read as soon as the system signals; until it has one, and if it cannot
// keep one, the watcher's count brings each pass (registry_key_monitor.cc).
#pragma once

#include <functional>
#include <memory>
#include <string>

class RegistryValueChangedObserver;

namespace zorvamx::platform {
class RegistryKey;
class Thread;
}  // namespace zorvamx::platform

namespace zorvamx::monitor {

class RegistryKeyMonitor {
 public:
  explicit RegistryKeyMonitor(std::wstring keyPath);
  // Stops the threads unless a stop was already requested; after
  // RequestStop the threads end by themselves.
  ~RegistryKeyMonitor();
  RegistryKeyMonitor(const RegistryKeyMonitor&) = delete;
  RegistryKeyMonitor& operator=(const RegistryKeyMonitor&) = delete;

  // Observers are called in the order added, and only added before Start.
  // The threads share ownership of them and of the monitor's state (see the
  // controller's lifetime note in controller/zorvamx_gui_controller.h).
  void AddObserver(std::shared_ptr<RegistryValueChangedObserver> observer);

  // 0 or less: one pass over the observers per counted change. Above 0:
  // a burst is delivered as one pass, at least this many seconds after the
  // previous one. Set before Start.
  void SetMinimumInterval(float seconds);

  // Calls the observers once on this thread, with the handle ReadNow gives.
  // The monitor itself may be destroyed by an observer meanwhile.
  void NotifyNow();

  // Calls `read` once on this thread with an open handle to the key: once
  // started, while the dispatcher has not ended, the one the observers get
  // (the key that is watched, and no new open); otherwise one opened for the
  // call, if the key can be opened. `read` may stop or destroy the monitor.
  void ReadNow(const std::function<void(const zorvamx::platform::RegistryKey&)>& read);

  // Makes the first change request on this thread and starts both threads:
  // once Start returns, the key is watched (or cannot be watched), so that
  // any change made after it is delivered. Both threads hold the same key:
  // the one that was there when Start began. A monitor is started once.
  void Start();
  // Why Start could not watch the key: the error of its first change
  // request (RegistryKey::ChangeRequestError); 0 when that succeeded or
  // the key could not be opened. For a host that tells its user (the
  // library itself stays silent).
  int ChangeRequestError() const;

  // Ends both threads, waiting at most 10 s for each. No observer call starts
  // after Stop has returned.
  void Stop();
  // Stop in two steps: RequestStop tells both threads to end and returns at
  // once; no observer call begins after the threads have seen it.
  // WaitForThreads waits at most 10 s for each thread; true when both ended.
  void RequestStop();
  bool WaitForThreads();

#ifdef ZORVAMX_TEST_SEAMS
  // In the tests' build only (see src/CMakeLists.txt). Runs `hook` on the
  // dispatcher thread before it does anything else; set before Start.
  void SetDispatcherStartHookForTesting(std::function<void()> hook);
  // Runs `hook` on the dispatcher whenever, delivering each change (an
  // interval of 0 or less), it finds no change left; set before Start.
  void SetDrainedHookForTesting(std::function<void()> hook);
  // Runs `hook` on the watcher each time it has been signalled, before it
  // renews its request; set before Start.
  void SetWatcherRenewalHookForTesting(std::function<void()> hook);
  // Runs `hook` on the dispatcher before each change request of its own;
  // when it returns false, that request fails. Set before Start.
  void SetOwnRequestHookForTesting(std::function<bool()> hook);
  // Changes counted and not yet delivered (below 0 while passes that the
  // dispatcher's own request brought wait for the watcher's counts), and
  // counted in all.
  int pendingChangesForTesting() const;
  int countedChangesForTesting() const;
  // True while the dispatcher waits, or is about to; once it has made a
  // pass, its own request is then in place.
  bool dispatcherIdleForTesting() const;
#endif

 private:
  struct State;
  // Shared with the threads.
  std::shared_ptr<State> state_;
  std::unique_ptr<zorvamx::platform::Thread> watcherThread_;
  std::unique_ptr<zorvamx::platform::Thread> dispatcherThread_;
  bool stopRequested_ = false;
  int changeRequestError_ = 0;
};

}  // namespace zorvamx::monitor
