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
    counter.store(1000 * platform::PerformanceFrequency());
    monitor::SetCounterForTesting(&Read);
  }
  ~FakeClock() { monitor::SetCounterForTesting(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void Advance(double seconds) {
    std::lock_guard<std::mutex> lock(mutex);
    counter.fetch_add(static_cast<int64_t>(seconds * platform::PerformanceFrequency()));
    readingsSince = 0;
  }
  // Waits until other threads have read the clock `count` times since it
  // last moved.
  bool WaitForReadings(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return readTaken.wait_for(lock, std::chrono::seconds(10),
                              [count] { return readingsSince >= count; });
  }

 private:
  static int64_t Read() {
    std::lock_guard<std::mutex> lock(mutex);
    if (std::this_thread::get_id() != owner) {
      ++readingsSince;
      readTaken.notify_all();
    }
    return counter.load();
  }

  static inline std::atomic<int64_t> counter{0};
  static inline std::mutex mutex;
  static inline std::condition_variable readTaken;
  static inline int readingsSince = 0;
  static inline std::thread::id owner = std::this_thread::get_id();
};

}  // namespace zorvamx::testing
