#include "monitor/elapsed_seconds.h"

#include <atomic>
#include <cstdint>

#include "platform/thread.h"

namespace zorvamx::monitor {

namespace {

// The counter reading 5 ms before the first call, once taken. A plain atomic
// rather than a function-local static: the guard of such a static would run
// the C++ runtime's once machinery, whose per-thread state outlives an
// unloaded DLL.
constexpr int64_t kNotTaken = INT64_MIN;
std::atomic<int64_t> originCounter{kNotTaken};

#ifdef ZORVAMX_TEST_SEAMS
std::atomic<int64_t (*)()> counterForTesting{nullptr};
#endif

int64_t Counter() {
#ifdef ZORVAMX_TEST_SEAMS
  if (auto* counter = counterForTesting.load()) return counter();
#endif
  return platform::PerformanceCounter();
}

// Racing first callers each take a reading; the first one stored stands.
int64_t Origin(int64_t frequency) {
  int64_t origin = originCounter.load(std::memory_order_acquire);
  if (origin != kNotTaken) return origin;
  const int64_t mine = Counter() - frequency / 200;
  if (originCounter.compare_exchange_strong(origin, mine, std::memory_order_acq_rel)) return mine;
  return origin;  // another caller's
}

}  // namespace

float ElapsedSeconds() {
  const int64_t frequency = platform::PerformanceFrequency();  // fixed at boot
  const int64_t origin = Origin(frequency);
  // Subtract in integers first, so the reading keeps the counter's resolution
  // however long the machine has been up.
  int64_t ticks = Counter() - origin;
  return static_cast<float>(static_cast<double>(ticks) / static_cast<double>(frequency));
}

#ifdef ZORVAMX_TEST_SEAMS
void SetCounterForTesting(int64_t (*counter)()) {
  counterForTesting.store(counter);
  originCounter.store(kNotTaken);
}
#endif

}  // namespace zorvamx::monitor
