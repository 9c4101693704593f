// The state behind a Linux ChangeSignal: a word saying whether it is set and
// how many threads wait on it, and an eventfd that wakes them. A waiter
// sleeps in poll() on that eventfd and on the change notifier's queue
// (change_notifier_linux.h) together, so that the kernel wakes the thread
// whose key changed itself, with no other thread passing the change on.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/change_signal.h"
#include "platform/linux/unique_fd_linux.h"
#include "platform/wait_on_word.h"

namespace zorvamx::platform {

struct ChangeSignal::Impl {
  static constexpr uint32_t kSignalled = 1u;
  static constexpr uint32_t kWaiter = 1u << 1;  // bits 1.. count waiters in poll()

  explicit Impl(standin::UniqueFd wake_fd) : wake(std::move(wake_fd)) {}

  // Sets the signal and wakes its waiters. The caller keeps this object
  // alive through the call.
  void Set();
  // Wakes the waiters without setting the signal, so that they look again
  // at what they should poll (the change queue, once there is one).
  void Nudge();
  // Takes the signal if it is there.
  bool TryConsume();
  // Waits in poll() until set, nudged, the change queue has something to
  // read (which is then read), the deadline or spuriously. False when the
  // descriptors cannot be waited on.
  bool WaitOnce(const WaitDeadline& deadline);

  std::atomic<uint32_t> word{0};
  const standin::UniqueFd wake;  // an eventfd
};

}  // namespace zorvamx::platform
