#include "platform/linux/notifier_pool_linux.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/linux/change_notifier_linux.h"

namespace zorvamx::platform::standin {

namespace {

// What many systems grant when /proc cannot tell.
constexpr long kUsualInstanceLimit = 128;
// The share of the user's instances one process makes: several processes
// of one user, and other programs, need theirs too.
constexpr long kShareOfLimit = 8;

long UserInstanceLimit() {
  int fd = open("/proc/sys/fs/inotify/max_user_instances", O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return kUsualInstanceLimit;
  char text[32] = {};
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return kUsualInstanceLimit;
  char* end = nullptr;
  long limit = std::strtol(text, &end, 10);
  return end == text || limit < 0 ? kUsualInstanceLimit : limit;
}

struct Pool {
  std::mutex mutex;
  ChangeNotifier* shared = nullptr;
  std::vector<ChangeNotifier*> all;   // every notifier made by this process
  std::vector<ChangeNotifier*> idle;  // private ones that serve no watch
  size_t cap = 0;                     // of private notifiers, once the shared one exists
  size_t made = 0;                    // private notifiers made
};

// Never freed: a waiter may poll a notifier until the process ends.
Pool& ThePool() {
  static Pool* pool = new Pool();
  return *pool;
}

// Lock order: the pool, then each notifier's locks; nothing takes the pool
// while holding a notifier's lock.
void BeforeFork() {
  Pool& pool = ThePool();
  pool.mutex.lock();
  for (ChangeNotifier* notifier : pool.all) notifier->LockForFork();
}

void AfterForkInParent() {
  Pool& pool = ThePool();
  for (auto it = pool.all.rbegin(); it != pool.all.rend(); ++it) (*it)->UnlockAfterFork();
  pool.mutex.unlock();
}

// The child has this one thread only. The parent's notifiers stay in memory
// for the handles the child inherited, which then make watches anew.
void AfterForkInChild() {
  Pool& pool = ThePool();
  for (auto it = pool.all.rbegin(); it != pool.all.rend(); ++it) {
    (*it)->Abandon();
    (*it)->UnlockAfterFork();
  }
  pool.all.clear();
  pool.idle.clear();
  pool.shared = nullptr;
  pool.cap = 0;
  pool.made = 0;
  pool.mutex.unlock();
}

int NewInstance() { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

}  // namespace

ChangeNotifier* AcquireNotifier(int* error) {
  static const bool registered = [] {
    ThePool();  // made before the handlers can run
    return pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
  }();
  (void)registered;  // without handlers a forked child shares its parent's queues
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.shared == nullptr) {
    // Room first, so that a notifier made is always listed.
    pool.all.reserve(pool.all.size() + 1);
    int fd = NewInstance();
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    pool.shared = new ChangeNotifier(fd, /*shared=*/true);
    pool.all.push_back(pool.shared);
    long share = UserInstanceLimit() / kShareOfLimit;
    pool.cap = share > 1 ? static_cast<size_t>(share) - 1 : 0;  // the shared one counts
  }
  if (!pool.idle.empty()) {
    ChangeNotifier* notifier = pool.idle.back();
    pool.idle.pop_back();
    return notifier;
  }
  if (pool.made < pool.cap) {
    pool.all.reserve(pool.all.size() + 1);
    pool.idle.reserve(pool.made + 1);  // so that giving it back never allocates
    int fd = NewInstance();
    if (fd >= 0) {
      ++pool.made;
      auto* notifier = new ChangeNotifier(fd, /*shared=*/false);
      pool.all.push_back(notifier);
      return notifier;
    }
    // Refused (the user's limit, other programs): the shared one serves.
  }
  return pool.shared;
}

void ReleaseNotifier(ChangeNotifier* notifier) {
  if (notifier->shared()) return;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  // One inherited from before a fork is the parent's: never handed out.
  if (notifier->queue() < 0) return;
  pool.idle.push_back(notifier);
}

}  // namespace zorvamx::platform::standin
