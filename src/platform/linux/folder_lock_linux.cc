#include "platform/linux/folder_lock_linux.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/linux/notifier_pool_linux.h"
#include "platform/thread.h"

namespace zorvamx::platform::standin {

namespace {

constexpr long kFirstPauseNs = 20 * 1000;
constexpr long kLongestPauseNs = 200 * 1000;
// In PerformanceCounter's ticks, which here are nanoseconds.
constexpr int64_t kLongestWaitNs = 1000 * 1000 * 1000;
constexpr int64_t kBurstNs = 100 * 1000;

// Record locks (fcntl) belong to the process and are not inherited, so a
// child forked while another thread holds one never waits for itself, as
// it would for a flock shared through the inherited descriptor. Threads of
// one process are kept apart by this mutex instead (every open of a lock
// file is made under it: closing any descriptor of a locked file would end
// the process's lock). A child starts with it free, as the thread that may
// have held it is not there; the forking thread never holds it.
pthread_mutex_t processLock = PTHREAD_MUTEX_INITIALIZER;
const bool kForkHandler = [] {
  TakePartInFork({nullptr, nullptr, [] { pthread_mutex_init(&processLock, nullptr); }});
  return true;
}();

void Pause(long* pause) {
  struct timespec pauseFor = {0, *pause};
  nanosleep(&pauseFor, nullptr);
  *pause = std::min(*pause * 2, kLongestPauseNs);
}

bool TryLock(int fd) {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLK, &whole) == 0;
}

// Tries again and again for `ns`: a writer that writes without pause leaves
// the lock free only for the few microseconds between two of its writes,
// which one look now and then would seldom meet. False with errno set.
bool TryLockFor(int fd, int64_t ns) {
  const int64_t until = PerformanceCounter() + ns;
  do {
    if (TryLock(fd)) return true;
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) return false;
  } while (PerformanceCounter() < until);
  return false;
}

bool Trusted(const struct stat& st, const struct stat& folder) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == folder.st_uid &&
         (st.st_mode & 077) == 0;
}

// Opened without following a link, without blocking on a FIFO or device put
// in its place, and refused unless it is a plain file of the folder's owner
// that nobody else may open. One made here is given to the folder's owner
// (a root writer in a user's key), so that the owner can still take it. The
// folder's owner (or root) replaces one that is not so, which is what a
// key given to another owner keeps.
UniqueFd OpenLockFile(int dirFd, struct stat* st, int* error) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  struct stat folder;
  if (fstat(dirFd, &folder) != 0) {
    *error = errno;
    return UniqueFd();
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Usually there: made by the key's first write.
    bool made = false;
    UniqueFd fd(openat(dirFd, kLockFileName, kFlags));
    if (!fd && errno == ENOENT) {
      made = true;
      fd.reset(openat(dirFd, kLockFileName, kFlags | O_CREAT | O_EXCL, 0600));
      if (!fd && errno == EEXIST) continue;  // made by another writer meanwhile
    }
    if (!fd && errno != EACCES && errno != ELOOP && errno != ENXIO) {
      *error = errno;
      return fd;
    }
    if (fd && made &&
        (fchmod(fd.get(), 0600) != 0 ||
         (folder.st_uid != geteuid() && fchown(fd.get(), folder.st_uid, folder.st_gid) != 0))) {
      *error = errno;
      unlinkat(dirFd, kLockFileName, 0);
      return UniqueFd();
    }
    if (fd && fstat(fd.get(), st) == 0 && Trusted(*st, folder)) return fd;
    const bool mayReplace = geteuid() == folder.st_uid || geteuid() == 0;
    if (!mayReplace || unlinkat(dirFd, kLockFileName, 0) != 0) break;
  }
  *error = EPERM;
  return UniqueFd();
}

// Whether `held` is still the file at the lock's name: one that was replaced
// or removed while this writer waited locks nothing.
bool StillInPlace(int dirFd, const struct stat& held) {
  struct stat named;
  return fstatat(dirFd, kLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

FolderLock::FolderLock(int dirFd) {
  static_cast<void>(kForkHandler);
  // The other threads of this process queue on the mutex; another
  // process's writer is waited for in bursts of tries, for a second by the
  // clock.
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += kLongestWaitNs / 1000000000;
  if (const int error = pthread_mutex_timedlock(&processLock, &deadline); error != 0) {
    error_ = error;
    return;
  }
  const int64_t giveUpAt = PerformanceCounter() + kLongestWaitNs;
  long pause = kFirstPauseNs;
  struct stat held;
  while (true) {
    if (!fd_) fd_ = OpenLockFile(dirFd, &held, &error_);
    if (!fd_) break;
    if (TryLockFor(fd_.get(), kBurstNs)) {
      if (StillInPlace(dirFd, held)) return;
      fd_.reset();  // replaced meanwhile: the new one is opened at the next try
      errno = EAGAIN;
    }
    if (errno != EACCES && errno != EAGAIN && errno != EINTR) {
      error_ = errno;  // e.g. a file system without locks
    } else if (PerformanceCounter() >= giveUpAt) {
      error_ = ETIMEDOUT;
    } else {
      Pause(&pause);
      continue;
    }
    fd_.reset();
    break;
  }
  pthread_mutex_unlock(&processLock);
}

FolderLock::~FolderLock() {
  if (!Held()) return;
  fd_.reset();  // unlocks the file before the next thread may open it
  pthread_mutex_unlock(&processLock);
}

std::string LockProblem(int dirFd, const std::string& folder) {
  FolderLock lock(dirFd);
  const std::string file = folder + "/" + kLockFileName;
  switch (lock.Error()) {
    case 0:
      return std::string();
    case ETIMEDOUT:
      return "another writer has held the key's lock (" + file + ") for more than a second";
    case EPERM:
      return file +
             " is not a plain file of the key's owner that only they may open (mode 0600); "
             "remove it";
    default:
      return "the key's lock (" + file + ") cannot be taken: " + std::strerror(lock.Error());
  }
}

}  // namespace zorvamx::platform::standin
