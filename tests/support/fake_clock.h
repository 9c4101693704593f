// The monitors' clock (monitor/elapsed_seconds.h) on a counter that moves
// only when the test moves it. Needs the tests' build of the core.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "monitor/elapsed_seconds.h"
#include "platform/thread.h"

namespace zorvamx::testing {

// From construction to destruction the clock reads 0.005 s plus what the
// test has advanced it by; it counts the readings other threads (the
// dispatchers) take.
class FakeClock {
 public:
  FakeClock() {
    counter_.store(1000 * platform::PerformanceFrequency());
    monitor::SetCounterForTesting(&Read);
  }
  ~FakeClock() { monitor::SetCounterForTesting(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void Advance(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    counter_.fetch_add(static_cast<int64_t>(seconds * platform::PerformanceFrequency()));
    readingsSince_ = 0;
  }
  // Waits until other threads have read the clock `count` times since it
  // last moved.
  bool WaitForReadings(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return read_.wait_for(lock, std::chrono::seconds(10),
                          [count] { return readingsSince_ >= count; });
  }

 private:
  static int64_t Read() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::this_thread::get_id() != owner_) {
      ++readingsSince_;
      read_.notify_all();
    }
    return counter_.load();
  }

  static inline std::atomic<int64_t> counter_{0};
  static inline std::mutex mutex_;
  static inline std::condition_variable read_;
  static inline int readingsSince_ = 0;
  static inline std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace zorvamx::testing
