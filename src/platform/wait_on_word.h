// Sleeping on a 32-bit word in memory until another thread changes it and
// wakes its sleepers: a futex on Linux, WaitOnAddress on Windows. Nothing
// leaves the process, and no kernel object is made. The word's own atomic
// operations carry all ordering between threads; these calls only sleep.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace zorvamx::platform {

using WaitClock = std::chrono::steady_clock;

// No deadline when null.
using WaitDeadline = std::optional<WaitClock::time_point>;

// The deadline of a wait of `timeoutMs`; kWaitForever has none.
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;  // Win32's INFINITE
inline WaitDeadline DeadlineAfter(uint32_t timeoutMs) {
  if (timeoutMs == kWaitForever) return std::nullopt;
  return WaitClock::now() + std::chrono::milliseconds(timeoutMs);
}
inline bool Passed(const WaitDeadline& deadline) {
  return deadline && WaitClock::now() >= *deadline;
}

// Sleeps while `word` holds `expected`, until woken, the deadline passes or
// spuriously; callers look at the word again whatever the reason.
void SleepWhileWordIs(std::atomic<uint32_t>& word, uint32_t expected, const WaitDeadline& deadline);

// Wakes every thread sleeping on `word`. Reads nothing at the address, so
// the word may already be freed by a sleeper that saw the change.
void WakeWordSleepers(std::atomic<uint32_t>& word);

}  // namespace zorvamx::platform
