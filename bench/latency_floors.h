// The floors under the controller's change latency: a bare watcher on the
// system's change signal (RawChangeWatcher) over a key of its own that reads
// once per change, with the seam's own reads on a key opened beforehand, as
// the settings observer reads: the main switch alone, or the five values of
// the settings key in the observer's order (what a settings pass reads).
//
//   kReadOnWatcher, floor (a): the woken watcher reads, then re-arms. The
//     least any watcher that shows the value can cost.
//   kWakeReader, floor (b): the woken watcher re-arms, counts the change and
//     sets the seam's Event; a second thread, waiting on it, reads. The
//     monitor's two threads with nothing else as they were before the
//     dispatcher held a change request of its own (the watcher renewed its
//     request before it woke the dispatcher): the least that design cost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "latency_rig.h"
#include "platform/event.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "raw_change_watcher.h"

namespace zorvamx::bench {

class FloorWatcher {
 public:
  enum class Kind { kReadOnWatcher, kWakeReader };
  enum class Reads { kMainSwitch, kSettingsPass };

  // Null when the key cannot be opened or watched, or a thread not started.
  // `mark` is the trace mark made after each read.
  static std::unique_ptr<FloorWatcher> Start(Kind kind, Reads reads, const std::wstring& keyPath,
                                             std::string mark);
  ~FloorWatcher();  // stops and joins both threads
  FloorWatcher(const FloorWatcher&) = delete;
  FloorWatcher& operator=(const FloorWatcher&) = delete;

  // Each read: its count, the moment it returned and the value it read.
  SignalSeen& seen() { return seen_; }

 private:
  FloorWatcher(platform::RegistryKey key, Reads reads, std::string mark);
  void ReadOnce();
  void RunReader();

  const platform::RegistryKey key_;
  const Reads reads_;
  const std::string mark_;
  SignalSeen seen_;
  // Floor (b) only: the hand-over from the watcher to the reader.
  std::unique_ptr<platform::Event> changesPending_;
  std::atomic<int32_t> pendingChanges_{0};
  std::atomic<bool> stopping_{false};
  std::unique_ptr<platform::Thread> reader_;
  std::unique_ptr<RawChangeWatcher> watcher_;  // last: it calls into the above
};

}  // namespace zorvamx::bench
