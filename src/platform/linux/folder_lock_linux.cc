#include "platform/linux/folder_lock_linux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace zorvamx::platform::standin {

namespace {
constexpr long kFirstPauseNs = 50 * 1000;
constexpr long kLongestPauseNs = 5 * 1000 * 1000;
constexpr long kLongestWaitNs = 1000 * 1000 * 1000;
}  // namespace

FolderLock::FolderLock(int dirFd) : fd_(openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!fd_) return;
  // flock cannot wait for a bounded time: try, and pause between tries. A
  // writer holds the lock for one file write and rename.
  long pause = kFirstPauseNs;
  for (long waited = 0; waited < kLongestWaitNs; waited += pause) {
    if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) return;  // e.g. a file system without locks
    struct timespec pauseFor = {0, pause};
    nanosleep(&pauseFor, nullptr);
    pause = std::min(pause * 2, kLongestPauseNs);
  }
}

}  // namespace zorvamx::platform::standin
