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

class RawChangeWatcher {
 public:
  // Calls `on_change` on the watcher's own thread after each signal, with
  // the moment the thread woke; the next request is already in place by
  // then. Null when the key cannot be watched.
  static std::unique_ptr<RawChangeWatcher> Start(
      const std::wstring& key_path, std::function<void(Clock::time_point woke)> on_change);

  virtual ~RawChangeWatcher() = default;  // stops and joins the thread
};

}  // namespace zorvamx::bench
