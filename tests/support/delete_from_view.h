// Deletes a controller from inside a view call, for the tests of every host
// that can use the C++ standard library: the native ones and the GNU face's
// DLL host.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace zorvamx::testing {

// Deletes the controller from inside the first view call it sees on the
// chosen thread, and tells how long the delete took and how many calls the
// view had then.
class DeleteFromView {
 public:
  using Clock = std::chrono::steady_clock;
  enum class On { kHostThread, kWorkerThread };

  DeleteFromView(std::function<void()> destroy, On on)
      : destroy_(std::move(destroy)), on_(on), host_(std::this_thread::get_id()) {}

  void Arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
  }
  // The hook. `calls` is the view's count before this call is recorded.
  void Pass(size_t calls) {
    bool onHost = std::this_thread::get_id() == host_;
    std::function<void()> destroy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!armed_ || !destroy_ || onHost != (on_ == On::kHostThread)) return;
      std::swap(destroy, destroy_);
      callsAtDelete_ = calls;
    }
    Clock::time_point start = Clock::now();
    destroy();
    std::lock_guard<std::mutex> lock(mutex_);
    took_ = Clock::now() - start;
    done_ = true;
    changed_.notify_all();
  }
  bool WaitUntilDone() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; });
  }
  // When the hook never fired: the test deletes, so nothing outlives it.
  void DeleteIfStillThere() {
    std::function<void()> destroy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::swap(destroy, destroy_);
    }
    if (destroy) destroy();
  }
  Clock::duration took() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return took_;
  }
  size_t callsAtDelete() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return callsAtDelete_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> destroy_;
  const On on_;
  const std::thread::id host_;
  bool armed_ = false;
  bool done_ = false;
  size_t callsAtDelete_ = 0;
  Clock::duration took_{};
};

}  // namespace zorvamx::testing
