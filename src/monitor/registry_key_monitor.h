// Watches one registry key below the machine root and, after every change of
// it, calls each observer with an open handle to the key. Two threads: a
// watcher that only waits for the system's change signal and counts changes,
// and a dispatcher that calls the observers.
#pragma once

#include <functional>
#include <memory>
#include <string>

class RegistryValueChangedObserver;

namespace zorvamx::platform {
class Event;
class Thread;
}  // namespace zorvamx::platform

namespace zorvamx::monitor {

class RegistryKeyMonitor {
 public:
  explicit RegistryKeyMonitor(std::wstring keyPath);
  ~RegistryKeyMonitor();  // stops the threads
  RegistryKeyMonitor(const RegistryKeyMonitor&) = delete;
  RegistryKeyMonitor& operator=(const RegistryKeyMonitor&) = delete;

  // Observers are called in the order added, and only added before Start.
  void AddObserver(RegistryValueChangedObserver* observer);

  // 0 or less: one pass over the observers per counted change. Above 0:
  // a burst is delivered as one pass, at least this many seconds after the
  // previous one. Set before Start.
  void SetMinimumInterval(float seconds);

  // Calls the observers once on this thread, if the key can be opened.
  void NotifyNow();

  // Starts both threads. Returns once the key is watched (or the watcher has
  // ended because the key cannot be watched), so that any change made after
  // Start returns is delivered. A monitor is started once.
  void Start();

  // Ends both threads, waiting at most 10 s for each. No observer call starts
  // after Stop has returned.
  void Stop();

  // Changes counted and not yet delivered (for tests and diagnostics).
  int pendingChanges() const;

  struct State;

 private:
  static std::unique_ptr<zorvamx::platform::Thread> StartThread(
      zorvamx::platform::Event& doneEvent, std::function<void()> body);

  // Shared with the threads, so that one which outlives Stop's bound never
  // touches freed memory.
  std::shared_ptr<State> state_;
};

}  // namespace zorvamx::monitor
