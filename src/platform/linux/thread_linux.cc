#include "platform/thread.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zorvamx::platform {

// The thread runs detached; `done` tells a bounded join when it has ended.
struct Thread::Impl {
  struct State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
};

std::unique_ptr<Thread> Thread::Start(std::function<void()> body) {
  auto impl = std::make_unique<Impl>();
  try {
    std::thread([state = impl->state, body = std::move(body)] {
      body();
      std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
      state->ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;  // the system refused a new thread
  }
  return std::unique_ptr<Thread>(new Thread(std::move(impl)));
}

Thread::Thread(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
Thread::~Thread() = default;

bool Thread::JoinFor(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(impl_->state->mutex);
  return impl_->state->ended.wait_for(lock,
                                      std::chrono::milliseconds(timeout_ms),
                                      [this] { return impl_->state->done; });
}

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
