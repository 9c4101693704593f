#include "platform/thread.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zorvamx::platform {

// A joinable thread, detached only when its handle goes without a join.
// `ended` is signalled after the body and its captures are destroyed, so
// that a bounded wait can end early; the join that follows then only waits
// for the thread's own exit.
struct Thread::Impl {
  struct Ending {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  std::shared_ptr<Ending> ending = std::make_shared<Ending>();
  std::thread thread;
};

std::unique_ptr<Thread> Thread::Start(std::function<void()> body) {
  auto impl = std::make_unique<Impl>();
  try {
    impl->thread = std::thread([ending = impl->ending, body = std::move(body)]() mutable {
      {
        std::function<void()> run;
        run.swap(body);
        run();
      }  // the body's captures are gone before the end is told
      std::lock_guard<std::mutex> lock(ending->mutex);
      ending->done = true;
      ending->ended.notify_all();
    });
  } catch (const std::system_error&) {
    return nullptr;  // the system refused a new thread
  }
  return std::unique_ptr<Thread>(new Thread(std::move(impl)));
}

Thread::Thread(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

Thread::~Thread() {
  if (impl_->thread.joinable()) impl_->thread.detach();
}

bool Thread::JoinFor(uint32_t timeout_ms) {
  if (!impl_->thread.joinable()) return true;  // joined before
  {
    std::unique_lock<std::mutex> lock(impl_->ending->mutex);
    if (!impl_->ending->ended.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                       [this] { return impl_->ending->done; }))
      return false;
  }
  impl_->thread.join();
  return true;
}

// The thread's own pthread handle: no system call, unlike gettid, on the
// path of every view call, and still right in a forked child.
uint64_t CurrentThreadId() { return static_cast<uint64_t>(pthread_self()); }

void SleepMilliseconds(uint32_t ms) {
  timespec delay{static_cast<time_t>(ms / 1000),
                 static_cast<long>(ms % 1000) * 1000000L};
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
