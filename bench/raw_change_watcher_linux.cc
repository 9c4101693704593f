// A bare inotify watch on the key's folder. It takes the same events as the
// stand-in's notifier (a value file renamed into place, created, deleted; a
// subkey added or removed) and, like it, ignores temporary files.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/tooling/key_folder.h"
#include "raw_change_watcher.h"

namespace zorvamx::bench {

namespace {

// Start resolves the key to its folder, puts a non-blocking inotify watch on it and hands that
// descriptor, with an eventfd used for stopping, to an InotifyWatcher. The watcher's thread sleeps
// in poll on both, drains the queued events into a single yes or no, and calls back at most once
// per wake-up. The destructor signals the eventfd and joins before it closes either descriptor,
// because the thread uses both until it ends.
constexpr uint32_t kChangeEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

class InotifyWatcher : public RawChangeWatcher {
 public:
  InotifyWatcher(int inotifyFd, int stopFd, std::function<void(Clock::time_point)> onChange)
      : inotifyFd_(inotifyFd), stopFd_(stopFd), onChange_(std::move(onChange)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~InotifyWatcher() override {
    uint64_t one = 1;
    // Retried when a signal interrupts it: poll has no timeout, so the join below could wait
    // forever without this wake-up.
    while (write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(inotifyFd_);
    close(stopFd_);
  }

 private:
  void Run() {
    alignas(struct inotify_event) char buffer[16 * 1024];
    struct pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    while (true) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      Clock::time_point woke = Clock::now();
      // Stop is checked before the events are read, so when both descriptors are ready the thread
      // ends without a last callback.
      if (fds[1].revents != 0) return;
      bool changed = false;
      ssize_t n;
      // The descriptor is non-blocking, so read fails once the queue is empty and the loop ends
      // instead of hanging. Changes queued together share one callback.
      while ((n = read(inotifyFd_, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < n;) {
          const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
          // Records vary in length: a 16-byte header with a len of 16 moves the offset by 32.
          offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
          // Events about the folder itself carry no name and have len 0, so len is tested before
          // name[0] is read.
          if ((event->mask & kChangeEvents) && event->len > 0 && event->name[0] != '.' &&
              event->name[0] != '\0')
            changed = true;
        }
      }
      if (!changed) continue;  // only the writer's temporary file
      onChange_(woke);
    }
  }

  const int inotifyFd_;
  const int stopFd_;
  const std::function<void(Clock::time_point)> onChange_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<RawChangeWatcher> RawChangeWatcher::Start(
    const std::wstring& keyPath, Rearm /*the watch stays armed*/,
    std::function<void(Clock::time_point)> onChange) {
  const std::string folder = platform::KeyFolder(keyPath);
  if (folder.empty()) return nullptr;
  int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) return nullptr;
  if (inotify_add_watch(inotifyFd, folder.c_str(), kChangeEvents | IN_ONLYDIR) < 0) {
    close(inotifyFd);
    return nullptr;
  }
  int stopFd = eventfd(0, EFD_CLOEXEC);
  if (stopFd < 0) {
    close(inotifyFd);
    return nullptr;
  }
  return std::make_unique<InotifyWatcher>(inotifyFd, stopFd, std::move(onChange));
}

}  // namespace zorvamx::bench
