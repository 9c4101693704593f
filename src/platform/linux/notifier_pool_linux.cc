#include "platform/linux/notifier_pool_linux.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/linux/change_notifier_linux.h"

namespace zorvamx::platform::standin {

namespace {

// What many systems grant when /proc cannot tell.
constexpr long kUsualInstanceLimit = 128;
// The share of the user's instances one process makes: several processes
// of one user, and other programs, need theirs too.
constexpr long kShareOfLimit = 8;

// The limit of the user namespace this process runs in (the file under
// fs.inotify is the initial namespace's).
long UserInstanceLimit() {
  for (const char* file :
       {"/proc/sys/user/max_inotify_instances", "/proc/sys/fs/inotify/max_user_instances"}) {
    int fd = open(file, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    char text[32] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    char* end = text;
    long limit = n > 0 ? std::strtol(text, &end, 10) : -1;
    if (end != text && limit >= 0) return limit;
  }
  return kUsualInstanceLimit;
}

struct Pool {
  std::mutex mutex;
  ChangeNotifier* shared = nullptr;
  std::vector<ChangeNotifier*> all;   // every notifier made by this process
  std::vector<ChangeNotifier*> idle;  // private ones that serve no watch
  // The private ones in use, by the folder they serve, with their watches.
  struct Use {
    ChangeNotifier* notifier;
    size_t watches;
  };
  std::unordered_map<std::string, Use> serving;
  size_t cap = 0;   // of private notifiers, once the shared one exists
  size_t made = 0;  // private notifiers made
  // In a forked child, until its first use: everything above is the
  // parent's. Forgotten then rather than in the fork handler, which frees
  // nothing (a sanitizer's allocator may be locked in the child).
  bool inherited = false;

  // Lock held.
  void ForgetInherited() {
    if (!inherited) return;
    inherited = false;
    all.clear();
    idle.clear();
    serving.clear();
    shared = nullptr;
    cap = 0;
    made = 0;
  }
};

Pool& ThePool();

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
  pool.inherited = true;
  pool.mutex.unlock();
}

int NewInstance() { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

// Made, and the fork handlers registered, while the library loads: a first
// use on one thread must not race a fork on another (a child would find a
// one-time initialisation begun by a thread it does not have, and wait for
// it for ever). Never freed: a waiter may poll a notifier until the
// process ends. Without handlers (never, in practice) a forked child
// shares its parent's queues.
Pool* const thePool = [] {
  auto* pool = new Pool();
  pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
  return pool;
}();

Pool& ThePool() { return *thePool; }

}  // namespace

ChangeNotifier* AcquireNotifier(const std::string& folder, int* error) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.ForgetInherited();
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
  auto served = pool.serving.find(folder);
  if (served != pool.serving.end()) {
    ++served->second.watches;
    return served->second.notifier;
  }
  ChangeNotifier* notifier = nullptr;
  if (!pool.idle.empty()) {
    notifier = pool.idle.back();
  } else if (pool.made < pool.cap) {
    pool.all.reserve(pool.all.size() + 1);
    pool.idle.reserve(pool.made + 1);  // so that giving it back never allocates
    int fd = NewInstance();
    // Refused (the user's limit, other programs): the shared one serves.
    if (fd < 0) return pool.shared;
    ++pool.made;
    notifier = new ChangeNotifier(fd, /*shared=*/false);
    pool.all.push_back(notifier);
    pool.idle.push_back(notifier);
  } else {
    return pool.shared;
  }
  pool.serving.emplace(folder, Pool::Use{notifier, 1});
  pool.idle.pop_back();  // only once listed as serving (emplace may throw)
  return notifier;
}

void ReleaseNotifier(ChangeNotifier* notifier, const std::string& folder) {
  if (notifier->shared()) return;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.ForgetInherited();
  // One inherited from before a fork is the parent's: not listed, never
  // handed out again.
  auto served = pool.serving.find(folder);
  if (served == pool.serving.end() || served->second.notifier != notifier) return;
  if (--served->second.watches > 0) return;
  pool.serving.erase(served);
  pool.idle.push_back(notifier);  // room was made when it was made
}

}  // namespace zorvamx::platform::standin
