// Change requests on key folders, served by inotify.
//
// One inotify instance serves the whole process, and no thread of its own:
// every thread waiting on a ChangeSignal polls the instance's queue, so the
// kernel wakes the waiter whose key changed directly; whichever waiter reads
// the queue first signals the requests that the events concern. The
// instance is made at the first watch and kept for the process's life
// (closing one is slow, and each user has only a few); if the system
// refuses it, the next watch tries again. A watch is added for a
// key at its handle's first change request and kept for the handle's life,
// so changes between two requests are queued by the kernel and reported at
// the next request.
#pragma once

#include <sys/inotify.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/linux/change_signal_linux.h"
#include "platform/linux/unique_fd_linux.h"

namespace zorvamx::platform::standin {

class KeyWatch;

class ChangeNotifier {
 public:
  // The notifier if one has been made, else null.
  static ChangeNotifier* Running();
  // Makes the notifier at the first call that the system grants; null with
  // the system's reason in `*error` while it refuses.
  static ChangeNotifier* Get(int* error);

  // The descriptor to poll for queued events.
  int queue() const { return inotify_.get(); }
  // Reads what is queued and signals the requests it concerns.
  void ReadQueue();

 private:
  friend class KeyWatch;

  explicit ChangeNotifier(UniqueFd inotify);

  // ReadQueue with the lock held.
  void ReadEvents();
  void Dispatch(const struct inotify_event& event);
  void Release(int descriptor);

  std::mutex mutex_;
  // Watches by watch descriptor; several handles on one folder share one.
  std::unordered_map<int, std::vector<KeyWatch*>> watches_;
  // The folders holding watched keys: each key's folder name there, by the
  // parent's watch descriptor (which may also be a watched key's).
  std::unordered_map<int, std::vector<std::pair<std::string, KeyWatch*>>> parents_;
  std::vector<KeyWatch*> touched_;  // by the events being read
  size_t live_watches_ = 0;
  const UniqueFd inotify_;
  alignas(struct inotify_event) char buffer_[16 * 1024];
};

// The change requests of one open key. Its state is guarded by the
// notifier's lock; the notifier drops the watch from its tables before the
// watch is freed.
class KeyWatch {
 public:
  // Watches the key folder at `path`, and with `watch_parent` the folder
  // holding it for its removal. `still_the_key` tells afterwards whether
  // the path still names the handle's folder (a folder swapped in meanwhile
  // is another key). Null with an errno value in `*error` when the watch
  // cannot be made.
  static std::unique_ptr<KeyWatch> Create(const std::string& path, bool watch_parent,
                                          const std::function<bool()>& still_the_key, int* error);
  ~KeyWatch();
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  // Arms `signal` for the next change, or signals it at once when a change
  // came since the last signal. False once the folder has been deleted or
  // moved (pending requests are signalled when that happens).
  bool Request(const std::shared_ptr<ChangeSignal::Impl>& signal);

 private:
  friend class ChangeNotifier;
  KeyWatch(ChangeNotifier& notifier, int watch_descriptor, int parent_descriptor)
      : notifier_(notifier),
        watch_descriptor_(watch_descriptor),
        parent_descriptor_(parent_descriptor) {}

  // Signals the armed requests when something happened. Notifier lock held.
  void Deliver();

  ChangeNotifier& notifier_;
  const int watch_descriptor_;
  const int parent_descriptor_;  // -1: none
  bool changed_ = false;
  bool gone_ = false;
  bool removed_by_kernel_ = false;
  bool touched_ = false;  // listed in the notifier's touched_
  std::vector<std::shared_ptr<ChangeSignal::Impl>> armed_;
};

}  // namespace zorvamx::platform::standin
