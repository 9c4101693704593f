#include "platform/linux/notifier_pool_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/linux/change_notifier_linux.h"
#include "platform/linux/unique_fd_linux.h"

namespace zorvamx::platform::standin {

namespace {

// What many systems grant when /proc cannot tell.
constexpr long kUsualInstanceLimit = 128;
// The share of the user's instances one process makes: several processes
// of one user, and other programs, need theirs too.
constexpr long kShareOfLimit = 8;
// Other users of inotify taking part in the fork handlers.
constexpr size_t kMaxParticipants = 4;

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

// The shared notifier's reader: one thread that reads the queue of every
// folder beyond the cap and sets the signals due, so that a waiter never
// depends on another waiter to read for it. Ends, and closes the queue,
// once told on `stop` (an eventfd) that no watch is left on it; until then
// only it closes either descriptor.
void RunReader(ChangeNotifier* notifier, int stop) {
  struct pollfd ready[2] = {{notifier->queue(), POLLIN, 0}, {stop, POLLIN, 0}};
  while (true) {
    int n = poll(ready, 2, -1);
    if (n < 0) continue;  // EINTR, or no memory for the wait: again
    if (ready[0].revents & POLLIN) notifier->ReadQueue();
    if (ready[1].revents != 0) break;
  }
  // Taken, so that the write that told it is done with before the close.
  uint64_t told;
  ssize_t taken = read(stop, &told, sizeof told);
  (void)taken;
  close(stop);
  notifier->Close();  // the last touch: the pool may open it again after this
}

struct Pool {
  std::mutex mutex;
  // The shared notifier while it is open, with its reader's stop and the
  // watches it serves; notifiers once shared whose reader has been told to
  // end, to be opened again once it has closed them.
  ChangeNotifier* shared = nullptr;
  int sharedStop = -1;
  size_t sharedWatches = 0;
  std::vector<ChangeNotifier*> retired;
  std::vector<ChangeNotifier*> all;     // every notifier made by this process
  std::vector<ChangeNotifier*> idle;    // private ones open, serving no watch
  std::vector<ChangeNotifier*> closed;  // private ones to open again
  // The private ones in use, by the folder they serve, with their watches.
  struct Use {
    ChangeNotifier* notifier;
    size_t watches;
  };
  std::unordered_map<std::string, Use> serving;
  size_t cap = 0;   // of private notifiers open at once
  size_t open = 0;  // private notifiers open (serving or idle)
  bool capKnown = false;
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
    closed.clear();
    serving.clear();
    retired.clear();
    shared = nullptr;
    sharedWatches = 0;
    open = 0;
  }

  // The shared notifier open, with its reader; null with the reason in
  // `*error` when the system refuses either. Lock held.
  ChangeNotifier* OpenShared(int* error) {
    if (shared != nullptr) return shared;
    retired.reserve(all.size() + 1);  // so that retiring it never throws
    UniqueFd stop(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!stop) {
      *error = errno;
      return nullptr;
    }
    ChangeNotifier* notifier = nullptr;
    for (auto it = retired.begin(); it != retired.end(); ++it) {
      if ((*it)->queue() >= 0) continue;  // its reader has not ended yet
      notifier = *it;
      retired.erase(it);
      break;
    }
    if (notifier == nullptr) notifier = Make(/*isShared=*/true);
    int fd = NewInotifyInstance(error);
    if (fd < 0) {
      retired.push_back(notifier);
      return nullptr;
    }
    notifier->Open(fd);
    try {
      std::thread(RunReader, notifier, stop.get()).detach();
    } catch (const std::system_error& refused) {
      notifier->Close();
      retired.push_back(notifier);
      *error = refused.code().value();
      return nullptr;
    }
    sharedStop = stop.release();
    shared = notifier;
    return shared;
  }

  // Tells the reader to end; it closes the queue. Lock held.
  void RetireShared() {
    uint64_t one = 1;
    ssize_t written = write(sharedStop, &one, sizeof one);
    (void)written;  // a fresh eventfd takes one write
    sharedStop = -1;
    retired.push_back(shared);
    shared = nullptr;
  }

  // Lock held. Room first, so that a notifier made is always listed.
  ChangeNotifier* Make(bool isShared) {
    all.reserve(all.size() + 1);
    idle.reserve(all.size() + 1);  // so that giving one back never allocates
    closed.reserve(all.size() + 1);
    auto* notifier = new ChangeNotifier(isShared);
    all.push_back(notifier);
    return notifier;
  }

  // A private notifier, open, for a folder none serves; null beyond the cap
  // or when the system refuses another instance.
  ChangeNotifier* OpenPrivate() {
    if (!idle.empty()) {
      ChangeNotifier* notifier = idle.back();
      idle.pop_back();
      return notifier;
    }
    if (open >= cap) return nullptr;
    int error = 0;
    int fd = NewInotifyInstance(&error);
    if (fd < 0) return nullptr;  // the user's limit, other programs: the shared one serves
    ChangeNotifier* notifier = nullptr;
    if (!closed.empty()) {
      notifier = closed.back();
      closed.pop_back();
    } else {
      try {
        notifier = Make(/*isShared=*/false);
      } catch (...) {
        close(fd);
        throw;
      }
    }
    notifier->Open(fd);
    ++open;
    return notifier;
  }
};

std::atomic<uint64_t> forkGeneration{0};
ForkParticipant participants[kMaxParticipants];
std::atomic<size_t> participantCount{0};

Pool& ThePool();

// Lock order: each participant's, then the pool's, then each notifier's;
// nothing takes an earlier one while holding a later one.
void BeforeFork() {
  for (size_t i = 0; i < participantCount.load(); ++i) {
    if (participants[i].lock != nullptr) participants[i].lock();
  }
  Pool& pool = ThePool();
  pool.mutex.lock();
  for (ChangeNotifier* notifier : pool.all) notifier->LockForFork();
}

void AfterForkInParent() {
  Pool& pool = ThePool();
  for (auto it = pool.all.rbegin(); it != pool.all.rend(); ++it) (*it)->UnlockAfterFork();
  pool.mutex.unlock();
  for (size_t i = participantCount.load(); i-- > 0;) {
    if (participants[i].unlock != nullptr) participants[i].unlock();
  }
}

// The child has this one thread only. The parent's notifiers stay in memory
// for the handles the child inherited, which then make watches anew.
void AfterForkInChild() {
  forkGeneration.fetch_add(1);
  Pool& pool = ThePool();
  for (auto it = pool.all.rbegin(); it != pool.all.rend(); ++it) {
    (*it)->Abandon();
    (*it)->UnlockAfterFork();
  }
  // The reader is the parent's thread; its stop is the parent's to use.
  if (pool.sharedStop >= 0) close(pool.sharedStop);
  pool.sharedStop = -1;
  pool.inherited = true;
  pool.mutex.unlock();
  for (size_t i = participantCount.load(); i-- > 0;) {
    if (participants[i].inChild != nullptr) participants[i].inChild();
    if (participants[i].unlock != nullptr) participants[i].unlock();
  }
}

// Made, and the fork handlers registered, while the library loads: a first
// use on one thread must not race a fork on another (a child would find a
// one-time initialisation begun by a thread it does not have, and wait for
// it for ever). Never freed: a waiter may read a notifier until the
// process ends. Without handlers (never, in practice) a forked child
// shares its parent's queues.
Pool* const thePool = [] {
  auto* pool = new Pool();
  pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
  return pool;
}();

Pool& ThePool() { return *thePool; }

}  // namespace

int NewInotifyInstance(int* error) {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd >= 0) return fd;
  *error = errno;
  if (*error == EMFILE) {
    // Another descriptor can be had: it is the user's instances that are
    // used up, not the process's descriptors.
    int probe = eventfd(0, EFD_CLOEXEC);
    if (probe >= 0) {
      close(probe);
      *error = EUSERS;
    }
  }
  return -1;
}

uint64_t ForkGeneration() { return forkGeneration.load(std::memory_order_acquire); }

void TakePartInFork(const ForkParticipant& participant) {
  size_t index = participantCount.load();
  if (index >= kMaxParticipants) std::abort();  // a fixed list, known at build time
  participants[index] = participant;
  participantCount.store(index + 1);
}

ChangeNotifier* AcquireNotifier(const std::string& folder, int* error) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.ForgetInherited();
  if (!pool.capKnown) {
    long share = UserInstanceLimit() / kShareOfLimit;
    pool.cap = share > 1 ? static_cast<size_t>(share) - 1 : 0;  // the shared one counts
    pool.capKnown = true;
  }
  auto served = pool.serving.find(folder);
  if (served != pool.serving.end()) {
    ++served->second.watches;
    return served->second.notifier;
  }
  pool.serving.reserve(pool.serving.size() + 1);  // so that listing it never throws
  ChangeNotifier* notifier = pool.OpenPrivate();
  if (notifier != nullptr) {
    pool.serving.emplace(folder, Pool::Use{notifier, 1});
    return notifier;
  }
  ChangeNotifier* shared = pool.OpenShared(error);
  if (shared != nullptr) ++pool.sharedWatches;
  return shared;
}

void ReleaseNotifier(ChangeNotifier* notifier, const std::string& folder) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.ForgetInherited();
  // One inherited from before a fork is the parent's: not listed, never
  // handed out again.
  if (notifier->shared()) {
    if (notifier != pool.shared || pool.sharedWatches == 0) return;
    if (--pool.sharedWatches == 0) pool.RetireShared();
    return;
  }
  auto served = pool.serving.find(folder);
  if (served == pool.serving.end() || served->second.notifier != notifier) return;
  if (--served->second.watches > 0) return;
  pool.serving.erase(served);
  // Room was made for both lists when it was made. The one closed is the
  // one idle longest: the kernel takes its time to free a queue's watches,
  // and closing a queue waits for that to finish (milliseconds for watches
  // removed a moment ago, microseconds later on).
  pool.idle.push_back(notifier);
  if (pool.idle.size() <= kIdleNotifiersKept) return;
  ChangeNotifier* oldest = pool.idle.front();
  pool.idle.erase(pool.idle.begin());
  oldest->Close();
  --pool.open;
  pool.closed.push_back(oldest);
}

}  // namespace zorvamx::platform::standin
