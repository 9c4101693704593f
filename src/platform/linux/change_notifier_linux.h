// Change requests on key folders, served by inotify.
//
// A notifier is one inotify instance with the watches it holds. Each key
// folder that handles watch gets a notifier of its own from a pool
// (notifier_pool_linux.h), shared by the handles on that folder, so that a
// change wakes only the threads waiting on that key; past the pool's cap,
// the remaining folders share one notifier. A private notifier's queue is
// in the epoll set of every signal armed on it (change_signal_linux.h):
// the one waiter the kernel wakes for an event reads the queue and signals
// the requests it concerns, with no thread of the library's own on the
// way. The shared notifier's queue is read by one thread of the pool's, so
// that the keys on it never depend on each other's waiters.
//
// A watch is added for a key at its handle's first change request and kept
// for the handle's life, so changes between two requests are queued by the
// kernel and reported to the request that follows them.
//
// Across fork: the pool's fork handlers (notifier_pool_linux.h) hold every
// notifier's lock while the process forks; in the child every inherited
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

namespace zorvamx::platform::standin {

class KeyWatch;

class ChangeNotifier {
 public:
  explicit ChangeNotifier(bool shared) : shared_(shared) {}
  // Notifiers are pooled and never freed (a thread may still read one that
  // its epoll set reported a moment ago).
  ~ChangeNotifier() = delete;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  // The descriptor of the queue; -1 while closed or once abandoned.
  int queue() const { return inotify_.load(std::memory_order_relaxed); }
  bool shared() const { return shared_; }
  // Reads what is queued and signals the requests it concerns.
  void ReadQueue();

  // The pool's: takes the inotify descriptor `inotify` (the notifier is
  // closed, or new); Close gives it back once no watch is left.
  void Open(int inotify);
  void Close();

  // Fork handlers (the pool's): the lock, taken before a fork and given
  // back on both sides of it; in the child, Abandon first.
  void LockForFork() { mutex_.lock(); }
  void UnlockAfterFork() { mutex_.unlock(); }
  // In a forked child: closes the child's copy of the descriptor; the
  // parent's watches are left alone.
  void Abandon();

 private:
  friend class KeyWatch;
  using Due = std::vector<std::shared_ptr<ChangeSignal::Impl>>;

  // Adds the watch of KeyWatch::Create.
  std::unique_ptr<KeyWatch> Watch(const std::string& path, bool watchParent,
                                  const std::function<bool()>& stillTheKey, int* error);
  // Reads the queue, lock held, and moves the signals due into `due`, to
  // be set once the lock is given back.
  void ReadEvents(Due* due);
  void Dispatch(const struct inotify_event& event);
  // A file moved away from a watched folder whose name is there again: the
  // second half of a swap (or followed by the event that put it back).
  bool BackInPlace(const KeyWatch& watch, const char* name) const;
  void Release(int descriptor);

  std::mutex mutex_;
  // Watches by watch descriptor; several handles on one folder share one.
  std::unordered_map<int, std::vector<KeyWatch*>> watches_;
  // The folders holding watched keys: each key's folder name there, by the
  // parent's watch descriptor (which may also be a watched key's).
  std::unordered_map<int, std::vector<std::pair<std::string, KeyWatch*>>> parents_;
  std::vector<KeyWatch*> touched_;  // by the events being read
  size_t liveWatches_ = 0;
  std::atomic<int> inotify_{-1};
  const bool shared_;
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

  // Moves the armed requests into `due` when something happened. Notifier
  // lock held.
  void Deliver(ChangeNotifier::Due* due);

  ChangeNotifier& notifier_;
  const std::string folder_;  // the path it was made for, as the pool knows it
  const int watchDescriptor_;
  const int parentDescriptor_;  // -1: none
  bool changed_ = false;
  bool gone_ = false;
  bool removedByKernel_ = false;
  bool touched_ = false;  // listed in the notifier's touched_
  std::vector<std::shared_ptr<ChangeSignal::Impl>> armed_;
  // The signals whose epoll sets hold the queue for this watch.
  std::vector<std::shared_ptr<ChangeSignal::Impl>> attached_;
};

}  // namespace zorvamx::platform::standin
