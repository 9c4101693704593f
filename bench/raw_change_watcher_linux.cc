// A bare inotify watch on the key's folder. It takes the same events as the
// stand-in's notifier (a value file renamed into place, created, deleted; a
// subkey added or removed) and, like it, ignores temporary files.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/linux/key_path_linux.h"
#include "raw_change_watcher.h"

namespace zorvamx::bench {

namespace {

constexpr uint32_t kChangeEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

class InotifyWatcher : public RawChangeWatcher {
 public:
  InotifyWatcher(int inotify_fd, int stop_fd, std::function<void(Clock::time_point)> on_change)
      : inotify_fd_(inotify_fd), stop_fd_(stop_fd), on_change_(std::move(on_change)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~InotifyWatcher() override {
    uint64_t one = 1;
    while (write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(inotify_fd_);
    close(stop_fd_);
  }

 private:
  void Run() {
    alignas(struct inotify_event) char buffer[16 * 1024];
    struct pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    while (true) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      Clock::time_point woke = Clock::now();
      if (fds[1].revents != 0) return;
      bool changed = false;
      ssize_t n;
      while ((n = read(inotify_fd_, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < n;) {
          const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
          offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
          if ((event->mask & kChangeEvents) && event->len > 0 && event->name[0] != '.' &&
              event->name[0] != '\0')
            changed = true;
        }
      }
      if (!changed) continue;  // only the writer's temporary file
      on_change_(woke);
    }
  }

  const int inotify_fd_;
  const int stop_fd_;
  const std::function<void(Clock::time_point)> on_change_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<RawChangeWatcher> RawChangeWatcher::Start(
    const std::wstring& key_path, Rearm /*the watch stays armed*/,
    std::function<void(Clock::time_point)> on_change) {
  std::vector<std::string> names;
  if (!platform::standin::SplitKeyPath(key_path, &names)) return nullptr;
  std::string root = platform::standin::RegistryRootFolder();
  std::string relative;
  if (!platform::standin::OpenKeyFolder(root, names, &relative)) return nullptr;
  std::string folder = root + "/" + relative;
  int inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) return nullptr;
  if (inotify_add_watch(inotify_fd, folder.c_str(), kChangeEvents | IN_ONLYDIR) < 0) {
    close(inotify_fd);
    return nullptr;
  }
  int stop_fd = eventfd(0, EFD_CLOEXEC);
  if (stop_fd < 0) {
    close(inotify_fd);
    return nullptr;
  }
  return std::make_unique<InotifyWatcher>(inotify_fd, stop_fd, std::move(on_change));
}

}  // namespace zorvamx::bench
