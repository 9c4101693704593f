#include "platform/linux/change_notifier_linux.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/linux/event_linux.h"

namespace zorvamx::platform::standin {

namespace {

// What counts as a change of the key: a value file renamed into place,
// created, rewritten in place (by hand) or deleted, a subkey folder added or
// removed. Changes inside subkeys do not reach this folder's watch.
constexpr uint32_t kChangeEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;
constexpr uint32_t kGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
constexpr uint32_t kWatchMask = kChangeEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

class ChangeNotifier {
 public:
  // Null when the system gives no inotify instance or thread.
  static ChangeNotifier* Get() {
    static ChangeNotifier* instance = Start();
    return instance;
  }

  std::mutex mutex;
  // Watches by watch descriptor; several handles on one folder share one.
  std::unordered_map<int, std::vector<KeyWatch*>> watches;

  int inotify_fd() const { return fd_; }

  // Reads every queued event and signals what it concerns. Lock held.
  void Drain() {
    while (true) {
      ssize_t n = read(fd_, buffer_, sizeof(buffer_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EAGAIN: the queue is empty
      for (ssize_t offset = 0; offset < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer_ + offset);
        offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        Dispatch(*event);
      }
    }
    for (auto& [descriptor, list] : watches) {
      for (KeyWatch* watch : list) watch->Deliver();
    }
  }

 private:
  explicit ChangeNotifier(int fd) : fd_(fd) {}

  static ChangeNotifier* Start() {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    // Never freed: the thread uses it until the process ends.
    auto* notifier = new ChangeNotifier(fd);
    try {
      std::thread([notifier] { notifier->Run(); }).detach();
    } catch (const std::system_error&) {
      close(fd);
      delete notifier;
      return nullptr;
    }
    return notifier;
  }

  void Run() {
    struct pollfd ready {};
    ready.fd = fd_;
    ready.events = POLLIN;
    while (true) {
      int n = poll(&ready, 1, -1);
      if (n < 0 && errno != EINTR && errno != ENOMEM) return;  // the descriptor is unusable
      std::lock_guard<std::mutex> lock(mutex);
      Drain();
    }
  }

  void Dispatch(const struct inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      // Events were lost: whatever they were, each key may have changed.
      for (auto& [descriptor, list] : watches) {
        for (KeyWatch* watch : list) watch->changed_ = true;
      }
      return;
    }
    auto found = watches.find(event.wd);
    if (found == watches.end()) return;  // a watch already removed
    if (event.mask & IN_IGNORED) {
      // The kernel dropped the watch: the folder is gone.
      for (KeyWatch* watch : found->second) {
        watch->gone_ = true;
        watch->removed_by_kernel_ = true;
        watch->Deliver();
      }
      watches.erase(found);
      return;
    }
    bool gone = (event.mask & kGoneEvents) != 0;
    // Temporary files start with "."; so do "." and ".." themselves.
    bool changed = (event.mask & kChangeEvents) != 0 && event.len > 0 && event.name[0] != '.' &&
                   event.name[0] != '\0';
    for (KeyWatch* watch : found->second) {
      if (gone) watch->gone_ = true;
      if (changed) watch->changed_ = true;
    }
  }

  const int fd_;
  alignas(struct inotify_event) char buffer_[16 * 1024];
};

std::unique_ptr<KeyWatch> KeyWatch::Create(int folder_fd) {
  ChangeNotifier* notifier = ChangeNotifier::Get();
  if (notifier == nullptr) return nullptr;
  // Through the descriptor, so that the watch is on the folder the handle
  // opened even if the path now names another one.
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/fd/%d", folder_fd);
  std::lock_guard<std::mutex> lock(notifier->mutex);
  // Earlier events belong to the watches that already exist.
  notifier->Drain();
  int descriptor = inotify_add_watch(notifier->inotify_fd(), path, kWatchMask);
  if (descriptor < 0) return nullptr;
  // Everything that can throw comes before the watch is listed, and no
  // KeyWatch is destroyed here: its destructor takes the lock held now.
  try {
    std::vector<KeyWatch*>& list = notifier->watches[descriptor];
    list.reserve(list.size() + 1);
    KeyWatch* watch = new KeyWatch(descriptor);
    list.push_back(watch);
    return std::unique_ptr<KeyWatch>(watch);
  } catch (...) {
    auto found = notifier->watches.find(descriptor);
    if (found == notifier->watches.end() || found->second.empty()) {
      inotify_rm_watch(notifier->inotify_fd(), descriptor);
      if (found != notifier->watches.end()) notifier->watches.erase(found);
    }
    throw;
  }
}

KeyWatch::~KeyWatch() {
  ChangeNotifier* notifier = ChangeNotifier::Get();
  std::lock_guard<std::mutex> lock(notifier->mutex);
  if (removed_by_kernel_) return;
  auto found = notifier->watches.find(watch_descriptor_);
  if (found == notifier->watches.end()) return;
  auto& list = found->second;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (list.empty()) {
    inotify_rm_watch(notifier->inotify_fd(), watch_descriptor_);
    notifier->watches.erase(found);
  }
}

bool KeyWatch::Request(std::shared_ptr<Event::Impl> event) {
  ChangeNotifier* notifier = ChangeNotifier::Get();
  std::lock_guard<std::mutex> lock(notifier->mutex);
  // Whatever the kernel has queued happened before this request.
  notifier->Drain();
  if (gone_) return false;
  armed_.push_back(std::move(event));
  Deliver();
  return true;
}

void KeyWatch::Deliver() {
  if ((!changed_ && !gone_) || armed_.empty()) return;
  for (const auto& event : armed_) event->Set();
  armed_.clear();
  changed_ = false;
}

}  // namespace zorvamx::platform::standin
