// The state behind a Linux ChangeSignal: a word saying whether it is set and
// how many threads wait on it, and an eventfd that wakes them. A waiter
// sleeps in poll() on that eventfd and on the queues of the change notifiers
// (change_notifier_linux.h) that the signal is armed on, so that the kernel
// wakes the thread whose key changed itself, with no other thread passing
// the change on.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/change_signal.h"
#include "platform/linux/unique_fd_linux.h"
#include "platform/wait_on_word.h"

namespace zorvamx::platform {

namespace standin {
class ChangeNotifier;
// Wakes every poll() on the eventfd `wakeFd`.
void WakePollers(int wakeFd);
}  // namespace standin

struct ChangeSignal::Impl {
  static constexpr uint32_t kSignalled = 1u;
  static constexpr uint32_t kWaiter = 1u << 1;  // bits 1.. count waiters in poll()

  explicit Impl(standin::UniqueFd wakeFd) : wake(std::move(wakeFd)) { notifiers.reserve(1); }

  // Sets the signal and wakes its waiters. The caller keeps this object
  // alive through the call.
  void Set();
  // Wakes the waiters without setting the signal, so that they look again
  // at what they should poll.
  void Nudge();
  // Takes the signal if it is there.
  bool TryConsume();
  // Waits in poll() until set, nudged, a polled change queue has something
  // to read (which is then read), the deadline or spuriously. False when
  // the descriptors cannot be waited on.
  bool WaitOnce(const WaitDeadline& deadline);

  // The notifiers whose queues the waiters poll: those the signal is armed
  // on. Watch is true when `notifier` was not polled before.
  bool Watch(standin::ChangeNotifier* notifier);
  void Unwatch(standin::ChangeNotifier* notifier);

  std::atomic<uint32_t> word{0};
  const standin::UniqueFd wake;  // an eventfd
  std::mutex notifiersMutex;
  std::vector<standin::ChangeNotifier*> notifiers;  // usually one at most
};

}  // namespace zorvamx::platform
