#include "platform/linux/change_notifier_linux.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/linux/inotify_events_linux.h"
#include "platform/linux/notifier_pool_linux.h"

namespace zorvamx::platform::standin {

namespace {

// What counts as a change of the key: a value file renamed into place,
// created or deleted, a subkey folder added or removed. Changes inside
// subkeys do not reach this folder's watch. Every writer renames a whole
// new file into place, so nothing of the entries themselves is watched
// (IN_CLOSE_WRITE, IN_MODIFY, IN_ATTRIB): such events make the kernel mark
// every entry of the folder as the watch is added, which takes tens of
// milliseconds in a folder of 200,000 values. A value file edited in place
// is not signalled (value_file_linux.cc).
constexpr uint32_t kChangeEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
// IN_DONT_FOLLOW: a key folder swapped for a symbolic link is not followed.
constexpr uint32_t kWatchMask =
    kChangeEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// On the folder that holds a key's folder: the key's folder removed or moved
// away. The folder itself reports its deletion only once nothing holds it
// open any more, and another handle reading the key may hold it for long.
constexpr uint32_t kParentMask =
    IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD;

}  // namespace

// The requests due are set with no lock held: a thread that wakes for its
// signal renews its request at once, and must not wait for the signals of
// every other watcher of the key to be set first. Per thread, so that
// reading the queue allocates nothing once the thread has read it before.
void ChangeNotifier::ReadQueue() {
  thread_local Due due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ReadEvents(&due);
  }
  for (const auto& signal : due) signal->Set();
  due.clear();
}

void ChangeNotifier::ReadEvents(Due* due) {
  ReadInotifyEvents(queue(), [this](const struct inotify_event& event) { Dispatch(event); });
  for (KeyWatch* watch : touched_) {
    watch->touched_ = false;
    watch->Deliver(due);
  }
  touched_.clear();
}

void ChangeNotifier::Open(int inotify) {
  std::lock_guard<std::mutex> lock(mutex_);
  inotify_.store(inotify);
}

// Events of the watches removed before are dropped with the queue.
void ChangeNotifier::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  int fd = inotify_.exchange(-1);
  if (fd >= 0) close(fd);
}

void ChangeNotifier::Abandon() {
  int fd = inotify_.exchange(-1);
  if (fd >= 0) close(fd);
}

bool ChangeNotifier::BackInPlace(const KeyWatch& watch, const char* name) const {
  char path[PATH_MAX];
  int length = std::snprintf(path, sizeof path, "%s/%s", watch.folder_.c_str(), name);
  struct stat st;
  return length > 0 && static_cast<size_t>(length) < sizeof path &&
         fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void ChangeNotifier::Dispatch(const struct inotify_event& event) {
  auto touch = [this](KeyWatch* watch) {
    if (!watch->touched_) {
      watch->touched_ = true;
      touched_.push_back(watch);
    }
  };
  if (event.mask & IN_Q_OVERFLOW) {
    // Events were lost: whatever they were, each key may have changed.
    for (auto& [descriptor, list] : watches_) {
      for (KeyWatch* watch : list) {
        watch->changed_ = true;
        touch(watch);
      }
    }
    return;
  }
  auto parent = parents_.find(event.wd);
  if (parent != parents_.end()) {
    if (event.mask & IN_IGNORED) {
      parents_.erase(parent);  // its children went first, and said so
    } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) && (event.mask & IN_ISDIR) &&
               event.len > 0) {
      for (const auto& [name, watch] : parent->second) {
        if (name != event.name) continue;
        watch->gone_ = true;
        touch(watch);
      }
    }
  }
  auto found = watches_.find(event.wd);
  if (found == watches_.end()) return;  // a watch already removed, or a parent only
  if (event.mask & IN_IGNORED) {
    // The kernel dropped the watch: the folder is gone.
    for (KeyWatch* watch : found->second) {
      watch->gone_ = true;
      watch->removedByKernel_ = true;
      touch(watch);
    }
    watches_.erase(found);
    return;
  }
  bool gone = (event.mask & kGoneEvents) != 0;
  bool changed = (event.mask & kChangeEvents) != 0 && NamesAnEntry(event);
  // A value rewritten is swapped into place (RENAME_EXCHANGE), which the
  // kernel reports as the new file moving in and then the old one moving
  // out. Read apart, the second half would be a second change; the name is
  // there again then, which a value moved away is not. Only looked at when
  // the first half was read before: together they are one change anyway.
  if (changed && (event.mask & (IN_MOVED_FROM | IN_ISDIR)) == IN_MOVED_FROM) {
    const std::vector<KeyWatch*>& list = found->second;
    bool alreadyChanged = std::all_of(list.begin(), list.end(),
                                      [](const KeyWatch* watch) { return watch->changed_; });
    if (!alreadyChanged && !list.empty() && BackInPlace(*list.front(), event.name)) {
      changed = false;
    }
  }
  if (!gone && !changed) return;
  for (KeyWatch* watch : found->second) {
    if (gone) watch->gone_ = true;
    if (changed) watch->changed_ = true;
    touch(watch);
  }
}

// The kernel's watch `descriptor` goes once no key and no child uses it.
void ChangeNotifier::Release(int descriptor) {
  auto watched = watches_.find(descriptor);
  if (watched != watches_.end() && watched->second.empty()) watches_.erase(watched);
  auto parent = parents_.find(descriptor);
  if (parent != parents_.end() && parent->second.empty()) parents_.erase(parent);
  // An abandoned notifier's watches are the parent process's.
  if (watches_.count(descriptor) == 0 && parents_.count(descriptor) == 0 && queue() >= 0) {
    inotify_rm_watch(queue(), descriptor);
  }
}

std::unique_ptr<KeyWatch> KeyWatch::Create(const std::string& path, bool watchParent,
                                           const std::function<bool()>& stillTheKey, int* error) {
  ChangeNotifier* notifier = AcquireNotifier(path, error);
  if (notifier == nullptr) return nullptr;
  std::unique_ptr<KeyWatch> watch;
  try {
    watch = notifier->Watch(path, watchParent, stillTheKey, error);
  } catch (...) {
    ReleaseNotifier(notifier, path);
    throw;
  }
  if (watch == nullptr) ReleaseNotifier(notifier, path);
  return watch;
}

std::unique_ptr<KeyWatch> ChangeNotifier::Watch(const std::string& path, bool watchParent,
                                                const std::function<bool()>& stillTheKey,
                                                int* error) {
  Due due;
  std::unique_lock<std::mutex> lock(mutex_);
  // Earlier events belong to the watches that already exist (or to those
  // of a pooled notifier's earlier user).
  ReadEvents(&due);
  if (!due.empty()) {
    lock.unlock();
    for (const auto& signal : due) signal->Set();
    lock.lock();
  }
  int descriptor = inotify_add_watch(queue(), path.c_str(), kWatchMask);
  if (descriptor < 0) {
    int refused = errno;
    // A path that names no folder of this key any more: the key is gone.
    *error = stillTheKey() ? refused : ENOENT;
    return nullptr;
  }
  int parent = -1;
  std::string name;
  size_t slash = path.rfind('/');
  if (watchParent && slash != std::string::npos && slash > 0) {
    name = path.substr(slash + 1);
    parent = inotify_add_watch(queue(), path.substr(0, slash).c_str(), kParentMask);
    if (parent < 0) {
      *error = errno;
      Release(descriptor);
      return nullptr;
    }
  }
  auto release = [&] {
    Release(descriptor);
    if (parent >= 0) Release(parent);
  };
  // By path, so the folder now there may be another one: then this handle's
  // key is gone, as if deleted.
  if (!stillTheKey()) {
    release();
    *error = ENOENT;
    return nullptr;
  }
  // Everything that can throw comes before the watch is listed, and no
  // KeyWatch is destroyed here: its destructor takes the lock held now.
  try {
    std::vector<KeyWatch*>& list = watches_[descriptor];
    list.reserve(list.size() + 1);
    if (parent >= 0) {
      auto& children = parents_[parent];
      children.reserve(children.size() + 1);
    }
    // Room for every watch, so that reading events never allocates (and
    // never throws half-way through what it read).
    touched_.reserve(liveWatches_ + 1);
    auto* watch = new KeyWatch(*this, path, descriptor, parent);
    list.push_back(watch);
    if (parent >= 0) parents_[parent].emplace_back(std::move(name), watch);
    ++liveWatches_;
    return std::unique_ptr<KeyWatch>(watch);
  } catch (...) {
    release();
    throw;
  }
}

KeyWatch::~KeyWatch() {
  {
    // The notifier's touched_ is empty outside ReadEvents, which holds the lock.
    std::lock_guard<std::mutex> lock(notifier_.mutex_);
    --notifier_.liveWatches_;
    // Their sets stop polling the queue for this watch; a thread asleep in
    // one of them sleeps on (nothing more comes for this handle).
    for (const auto& signal : attached_) signal->Detach(&notifier_);
    auto watched = notifier_.watches_.find(watchDescriptor_);
    if (!removedByKernel_ && watched != notifier_.watches_.end()) {
      auto& list = watched->second;
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
      notifier_.Release(watchDescriptor_);
    }
    auto parent = notifier_.parents_.find(parentDescriptor_);
    if (parent != notifier_.parents_.end()) {
      auto& children = parent->second;
      children.erase(std::remove_if(children.begin(), children.end(),
                                    [this](const auto& child) { return child.second == this; }),
                     children.end());
      notifier_.Release(parentDescriptor_);
    }
  }
  ReleaseNotifier(&notifier_, folder_);
}

bool KeyWatch::Request(const std::shared_ptr<ChangeSignal::Impl>& signal) {
  ChangeNotifier::Due due;
  {
    std::lock_guard<std::mutex> lock(notifier_.mutex_);
    // What the kernel has queued and nobody has read yet is read by the
    // thread the kernel wakes for it, which finds this request armed.
    if (gone_) return false;
    // The shared notifier's queue is read by its reader (notifier_pool_linux.h).
    if (!notifier_.shared() &&
        std::find(attached_.begin(), attached_.end(), signal) == attached_.end()) {
      attached_.reserve(attached_.size() + 1);
      signal->Attach(&notifier_);
      attached_.push_back(signal);
    }
    if (std::find(armed_.begin(), armed_.end(), signal) == armed_.end()) armed_.push_back(signal);
    if (changed_) {
      due.reserve(armed_.size());
      Deliver(&due);
    }
  }
  for (const auto& ready : due) ready->Set();
  return true;
}

void KeyWatch::AssumeChanged() {
  std::lock_guard<std::mutex> lock(notifier_.mutex_);
  changed_ = true;
}

void KeyWatch::Deliver(ChangeNotifier::Due* due) {
  if ((!changed_ && !gone_) || armed_.empty()) return;
  for (auto& signal : armed_) due->push_back(std::move(signal));
  armed_.clear();
  changed_ = false;
}

}  // namespace zorvamx::platform::standin
