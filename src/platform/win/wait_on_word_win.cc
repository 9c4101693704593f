/*
 * Builds the word sleep on WaitOnAddress and WakeByAddressAll, turning an absolute deadline into
 * the relative milliseconds Win32 takes.
 */
#include "platform/wait_on_word.h"

#include <windows.h>

namespace zorvamx::platform {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the word WaitOnAddress compares is a plain 32-bit integer");

void SleepWhileWordIs(std::atomic<uint32_t>& word, uint32_t expected,
                      const WaitDeadline& deadline) {
  DWORD timeout = INFINITE;
  if (deadline) {
    auto left = *deadline - WaitClock::now();
    if (left <= WaitClock::duration::zero()) return;
    // Rounded up, so that a wait never ends just before its deadline.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Capped one below INFINITE, which would drop the deadline altogether.
    timeout = ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
  }
  // The word is compared with expected before sleeping, so a change made just before this call is
  // not slept through.
  WaitOnAddress(reinterpret_cast<volatile VOID*>(&word), &expected, sizeof expected, timeout);
}

void WakeWordSleepers(std::atomic<uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace zorvamx::platform
