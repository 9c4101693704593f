// Change requests on key folders, served by inotify.
//
// A notifier is one inotify instance with the watches it holds. Each key
// folder that handles watch gets a notifier of its own from a pool
// (notifier_pool_linux.h), shared by the handles on that folder, so that a
// change wakes only the threads waiting on that key; past the pool's cap,
// the remaining folders share one notifier. No thread
// of the library's own reads the queues: a thread waiting on a ChangeSignal
// polls the queue of each notifier the signal is armed on, and reads it
// itself. On the shared notifier only one of its waiters polls at a time
// (the leader), signals the requests that the events concern, and passes
// the poll on to another waiter when it leaves, so that one change never
// wakes them all.
//
// A watch is added for a key at its handle's first change request and kept
// for the handle's life, so changes between two requests are queued by the
// kernel and reported at the next request.
//
// Across fork: the pool's fork handlers (notifier_pool_linux.h) hold every
// notifier's locks while the process forks; in the child every inherited
// notifier is abandoned (its descriptor closed, nothing of the parent's
// read or removed), and the child's requests get notifiers of its own.
#pragma once

#include <sys/inotify.h>

#include <atomic>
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

// A thread waiting on a shared notifier, for the time of one poll.
struct PollSeat {
  int wakeFd = -1;  // what to write to hand it the poll
  PollSeat* next = nullptr;
  PollSeat* prev = nullptr;
};

class ChangeNotifier {
 public:
  // Takes ownership of the inotify descriptor `inotify`.
  ChangeNotifier(int inotify, bool shared);
  // Notifiers are pooled and never freed (waiters may still poll them).
  ~ChangeNotifier() = delete;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  // The descriptor to poll for queued events; -1 once abandoned.
  int queue() const { return inotify_.load(std::memory_order_relaxed); }
  bool shared() const { return shared_; }
  // Reads what is queued and signals the requests it concerns.
  void ReadQueue();

  // Shared notifier only: seats `seat` among the waiters; true when it is
  // the one to poll the queue. Every seat taken is left again.
  bool TakeSeat(PollSeat* seat);
  // Leaves the seat; a leader hands the poll to another waiter.
  void LeaveSeat(PollSeat* seat);

  // Fork handlers (the pool's): the locks, taken before a fork and given
  // back on both sides of it; in the child, Abandon first.
  void LockForFork();
  void UnlockAfterFork();
  // In a forked child: closes the child's copy of the descriptor and
  // forgets the parent's waiters; the parent's watches are left alone.
  void Abandon();

 private:
  friend class KeyWatch;

  // Adds the watch of KeyWatch::Create.
  std::unique_ptr<KeyWatch> Watch(const std::string& path, bool watchParent,
                                  const std::function<bool()>& stillTheKey, int* error);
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
  size_t liveWatches_ = 0;
  std::atomic<int> inotify_;
  const bool shared_;

  // Shared notifier: the waiters and the one that polls.
  std::mutex seatsMutex_;
  PollSeat* seats_ = nullptr;
  PollSeat* leader_ = nullptr;
};

// The change requests of one open key. Its state is guarded by its
// notifier's lock; the notifier drops the watch from its tables before the
// watch is freed.
class KeyWatch {
 public:
  // Watches the key folder at `path`, and with `watchParent` the folder
  // holding it for its removal. `stillTheKey` tells afterwards whether
  // the path still names the handle's folder (a folder swapped in meanwhile
  // is another key). Null with an errno value in `*error` when the watch
  // cannot be made.
  static std::unique_ptr<KeyWatch> Create(const std::string& path, bool watchParent,
                                          const std::function<bool()>& stillTheKey, int* error);
  ~KeyWatch();
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  // Arms `signal` for the next change, or signals it at once when a change
  // came since the last signal. False once the folder has been deleted or
  // moved (pending requests are signalled when that happens).
  bool Request(const std::shared_ptr<ChangeSignal::Impl>& signal);

  // Made before this process was forked from its parent: the watch is the
  // parent's, and this process must make one of its own.
  bool Inherited() const { return notifier_.queue() < 0; }
  // The next request signals at once (what happened before this watch was
  // made is not known).
  void AssumeChanged();

 private:
  friend class ChangeNotifier;
  KeyWatch(ChangeNotifier& notifier, std::string folder, int watchDescriptor, int parentDescriptor)
      : notifier_(notifier),
        folder_(std::move(folder)),
        watchDescriptor_(watchDescriptor),
        parentDescriptor_(parentDescriptor) {}

  // Signals the armed requests when something happened. Notifier lock held.
  void Deliver();

  ChangeNotifier& notifier_;
  const std::string folder_;  // the path it was made for, as the pool knows it
  const int watchDescriptor_;
  const int parentDescriptor_;  // -1: none
  bool changed_ = false;
  bool gone_ = false;
  bool removedByKernel_ = false;
  bool touched_ = false;  // listed in the notifier's touched_
  std::vector<std::shared_ptr<ChangeSignal::Impl>> armed_;
};

}  // namespace zorvamx::platform::standin
