// The operating system's own change signal on one key, with nothing of the
// library in between: the floor under the controller's change latency.
// POSIX: a bare inotify watch on the key's folder, taking the events the
// stand-in's notifier takes; Windows: a bare RegNotifyChangeKeyValue loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bench_support.h"

namespace zorvamx::bench {

// Where a watcher whose signal is one-shot renews its change request: before
// it calls back, as the library's watcher does, so that the callback's work
// lies after the request; or after, so that nothing lies between the wake-up
// and the callback. An inotify watch stays armed: there, both are the same.
enum class Rearm { kBeforeCallback, kAfterCallback };

class RawChangeWatcher {
 public:
  // Calls `onChange` on the watcher's own thread after each signal, with
  // the moment the thread woke. Null when the key cannot be watched.
  static std::unique_ptr<RawChangeWatcher> Start(
      const std::wstring& keyPath, Rearm rearm,
      std::function<void(Clock::time_point woke)> onChange);

  virtual ~RawChangeWatcher() = default;  // stops and joins the thread
};

}  // namespace zorvamx::bench
