/*
 * Puts threads to sleep on a 32-bit atomic word and wakes them, straight through the futex system
 * call. A waker has to change the word before it wakes: the kernel compares the word with the
 * expected value before a thread sleeps, so a change made earlier is not missed. A return proves
 * nothing about the word, so callers look again.
 */
#include "platform/wait_on_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace zorvamx::platform {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit integer");

namespace {
uint32_t* Address(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }
}  // namespace

void SleepWhileWordIs(std::atomic<uint32_t>& word, uint32_t expected,
                      const WaitDeadline& deadline) {
  timespec relative{};
  timespec* timeout = nullptr;
  if (deadline) {
    auto left = *deadline - WaitClock::now();
    if (left <= WaitClock::duration::zero()) return;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    // The wait takes a relative timeout: 1500000000 ns left becomes 1 s and 500000000 ns.
    relative.tv_sec = static_cast<time_t>(ns / 1000000000);
    relative.tv_nsec = static_cast<long>(ns % 1000000000);
    timeout = &relative;
  }
  // EAGAIN (the word changed first), EINTR and ETIMEDOUT all send the caller
  // back to look at the word.
  syscall(SYS_futex, Address(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void WakeWordSleepers(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, Address(word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

}  // namespace zorvamx::platform
