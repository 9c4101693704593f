#include "monitor/elapsed_seconds.h"

#include <cstdint>

#include "platform/thread.h"

namespace zorvamx::monitor {

namespace {

struct ClockOrigin {
  int64_t frequency;
  int64_t counter;  // 5 ms before the first reading
};

ClockOrigin TakeOrigin() {
  int64_t frequency = platform::PerformanceFrequency();
  return {frequency, platform::PerformanceCounter() - frequency / 200};
}

}  // namespace

float ElapsedSeconds() {
  // Taken once, on the first call from whichever thread; the language makes
  // that first initialisation thread-safe.
  static const ClockOrigin origin = TakeOrigin();
  // Subtract in integers first, so the reading keeps the counter's resolution
  // however long the machine has been up.
  int64_t ticks = platform::PerformanceCounter() - origin.counter;
  return static_cast<float>(static_cast<double>(ticks) /
                            static_cast<double>(origin.frequency));
}

}  // namespace zorvamx::monitor
