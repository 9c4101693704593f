// The state behind a POSIX Event, shared with the registry's change
// notifier, which signals it from its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/event.h"

namespace zorvamx::platform {

struct Event::Impl {
  explicit Impl(bool signalled) : signalled(signalled) {}

  // Notifies under the lock: a waiter that sees the signal may destroy the
  // event at once, and must not do so while notify_all still runs.
  void Set() {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = true;
    changed.notify_all();
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    signalled = false;
  }

  bool IsSet() {
    std::lock_guard<std::mutex> lock(mutex);
    return signalled;
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool signalled;
};

}  // namespace zorvamx::platform
