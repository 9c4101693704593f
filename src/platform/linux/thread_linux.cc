#include "platform/thread.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/event.h"

namespace zorvamx::platform {

// A joinable thread, detached only when its handle goes without a join.
// `ended` is signalled after the body and its captures are destroyed, so
// that a bounded wait can end early; the join that follows then only waits
// for the thread's own exit.
//
// A forked child has only the thread that forked: there, joining or
// detaching another would act on a descriptor whose memory glibc has
// already reused. The child's handle leaves the std::thread, and whatever
// the body captured, alone.
struct Thread::Impl {
  std::shared_ptr<Event> ended{Event::Create(false)};
  std::thread* thread = nullptr;  // freed only in the process that made it
  pid_t process = getpid();

  ~Impl() {
    if (!InThisProcess()) return;
    if (thread->joinable()) thread->detach();
    delete thread;
  }
  bool InThisProcess() const { return thread != nullptr && getpid() == process; }
};

std::unique_ptr<Thread> Thread::Start(std::function<void()> body) {
  auto impl = std::make_unique<Impl>();
  if (impl->ended == nullptr) return nullptr;
  try {
    impl->thread = new std::thread([ended = impl->ended, body = std::move(body)]() mutable {
      {
        std::function<void()> run;
        run.swap(body);
        run();
      }  // the body's captures are gone before the end is told
      ended->Set();
    });
  } catch (const std::system_error&) {
    return nullptr;  // the system refused a new thread
  }
  return std::unique_ptr<Thread>(new Thread(std::move(impl)));
}

Thread::Thread(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

Thread::~Thread() = default;

bool Thread::InThisProcess() const { return impl_->InThisProcess(); }

bool Thread::JoinFor(uint32_t timeoutMs) {
  if (!impl_->InThisProcess()) return true;     // none of its code runs here
  if (!impl_->thread->joinable()) return true;  // joined before
  if (impl_->ended->WaitFor(timeoutMs) != WaitResult::kSignalled) return false;
  impl_->thread->join();
  return true;
}

// The thread's own pthread handle: no system call, unlike gettid, on the
// path of every view call, and still right in a forked child.
uint64_t CurrentThreadId() { return static_cast<uint64_t>(pthread_self()); }

void SleepMilliseconds(uint32_t ms) {
  timespec delay{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

int64_t PerformanceCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int64_t PerformanceFrequency() { return 1000000000LL; }

}  // namespace zorvamx::platform
