// Linux only: the one loop that reads an inotify queue, for every user of
// inotify in the stand-in (change requests, the folder-name cache).
#pragma once

#include <limits.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zorvamx::platform::standin {

// Hands each event queued on the non-blocking inotify descriptor `fd` to
// `visit`, until the queue is empty. Allocates nothing.
template <typename Visit>
void ReadInotifyEvents(int fd, Visit&& visit) {
  // Room for the largest event: when a read leaves at least this much of
  // the buffer unused, the queue was empty at that moment.
  constexpr size_t kLargestEvent = sizeof(struct inotify_event) + NAME_MAX + 1;
  alignas(struct inotify_event) char buffer[8 * 1024];
  while (fd >= 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: the queue is empty
    for (ssize_t offset = 0; offset < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      visit(*event);
    }
    if (sizeof buffer - static_cast<size_t>(n) >= kLargestEvent) return;
  }
}

// Whether the event names an entry of the folder, not the folder itself.
// Temporary files start with "."; so do "." and ".." themselves.
inline bool NamesAnEntry(const struct inotify_event& event) {
  return event.len > 0 && event.name[0] != '.' && event.name[0] != '\0';
}

}  // namespace zorvamx::platform::standin
