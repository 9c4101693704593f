// Holds the threads that pass through it (inside a view call, say) until the
// test releases them. Hooks share it by pointer, so a hook that outlives the
// test body never reaches the body's locals; the fixture releases it before
// anything the held thread would return into goes away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zorvamx::testing {

class CallHold {
 public:
  // From now on every thread that passes is held.
  void Arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
  }
  // Lets the held threads go and holds no more.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    changed_.notify_all();
  }
  // Waits until a thread is held.
  bool WaitUntilHolding(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return holding_ > 0; });
  }
  // Called by the thread to be held.
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!armed_) return;
    ++holding_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !armed_; });
    --holding_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  int holding_ = 0;
};

}  // namespace zorvamx::testing
