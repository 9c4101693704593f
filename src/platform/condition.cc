#include "platform/condition.h"

#include "platform/wait_on_word.h"

namespace zorvamx::platform {

void Condition::Wait(std::unique_lock<std::mutex>& lock) {
  // Read under the mutex: a change of the state made after this point comes
  // with a NotifyAll after it, which moves the word on before or during the
  // sleep.
  const uint32_t seen = generation_.load(std::memory_order_relaxed);
  lock.unlock();
  SleepWhileWordIs(generation_, seen, std::nullopt);
  lock.lock();
}

void Condition::NotifyAll() {
  generation_.fetch_add(1, std::memory_order_relaxed);
  WakeWordSleepers(generation_);
}

}  // namespace zorvamx::platform
