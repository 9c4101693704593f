// Change requests on key folders, served by inotify.
//
// One inotify instance and one thread serve the whole process. The thread
// is started with the first watch and lives until the process ends; it
// sleeps in poll() without a time-out while nothing happens. A watch is
// added for a key at its handle's first change request and kept for the
// handle's life, so changes between two requests are queued by the kernel
// and reported at the next request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/event.h"

namespace zorvamx::platform::standin {

class ChangeNotifier;

// The change requests of one open key. Its state is guarded by the
// notifier's lock; the notifier drops the watch from its tables before the
// watch is freed.
class KeyWatch {
 public:
  // Watches the folder `folder_fd`. Null when inotify refuses.
  static std::unique_ptr<KeyWatch> Create(int folder_fd);
  ~KeyWatch();
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  // Arms `event` for the next change, or signals it at once when a change
  // came since the last signal. False once the folder has been deleted or
  // moved (pending requests are signalled when that happens).
  bool Request(std::shared_ptr<Event::Impl> event);

 private:
  friend class ChangeNotifier;
  explicit KeyWatch(int watch_descriptor) : watch_descriptor_(watch_descriptor) {}

  // Signals the armed events when something happened. Notifier lock held.
  void Deliver();

  const int watch_descriptor_;
  bool changed_ = false;
  bool gone_ = false;
  bool removed_by_kernel_ = false;
  std::vector<std::shared_ptr<Event::Impl>> armed_;
};

}  // namespace zorvamx::platform::standin
