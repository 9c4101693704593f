/*
 * Wake puts a byte into a pipe, which makes the wait's poll return, and Drain empties the pipe
 * again. Until Drain has run, each further wait returns at once.
 */
#include "panel/ui_wakeup.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zorvamx::panel {

namespace {

void SetFlags(int fd) {
  // Non-blocking on both ends: a full pipe cannot hold up Wake, and Drain's last read fails
  // instead of waiting.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

UiWakeup::UiWakeup() {
  int ends[2];
  if (pipe(ends) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  read_ = ends[0];
  write_ = ends[1];
  SetFlags(read_);
  SetFlags(write_);
}

UiWakeup::~UiWakeup() {
  close(read_);
  close(write_);
}

void UiWakeup::Wake() const noexcept {
  int saved = errno;  // a signal handler must leave errno as it found it
  char byte = 1;
  while (write(write_, &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

void UiWakeup::Drain() const noexcept {
  char buffer[64];
  while (read(read_, buffer, sizeof buffer) > 0) {
  }
}

bool UiWakeup::WaitForInputOrWake(int inputFd, int timeoutMs) const noexcept {
  pollfd fds[2] = {{inputFd, POLLIN, 0}, {read_, POLLIN, 0}};
  int ready = poll(fds, 2, timeoutMs);
  if (ready <= 0) return true;  // timed out, or EINTR: a signal, e.g. a resize
  // Input still unread at a hang-up counts as input, so it can be read before this says false.
  return (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0 || (fds[0].revents & POLLIN) != 0;
}

}  // namespace zorvamx::panel
