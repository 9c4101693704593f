#include "platform/linux/change_signal_linux.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>

#include "platform/linux/change_notifier_linux.h"

namespace zorvamx::platform {

namespace {

int PollTimeout(const WaitDeadline& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - WaitClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

void WakePollers(int wake_fd) {
  uint64_t one = 1;
  // A full counter (never, in practice) still wakes the poll.
  ssize_t written = write(wake_fd, &one, sizeof one);
  (void)written;
}

}  // namespace

void ChangeSignal::Impl::Set() {
  uint32_t old = word.fetch_or(kSignalled, std::memory_order_acq_rel);
  if (!(old & kSignalled) && old >= kWaiter) WakePollers(wake.get());
}

void ChangeSignal::Impl::Nudge() {
  if (word.load() >= kWaiter) WakePollers(wake.get());
}

bool ChangeSignal::Impl::TryConsume() {
  uint32_t now = word.load(std::memory_order_acquire);
  while (now & kSignalled) {
    if (word.compare_exchange_weak(now, now & ~kSignalled, std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
      return true;
    }
  }
  return false;
}

bool ChangeSignal::Impl::WaitOnce(const WaitDeadline& deadline) {
  // Counted before the notifier is looked up: a request that arms this
  // signal on a notifier made after the look-up then sees the waiter and
  // nudges it (KeyWatch::Request).
  if (word.fetch_add(kWaiter) & kSignalled) {
    word.fetch_sub(kWaiter);
    return true;
  }
  standin::ChangeNotifier* notifier = standin::ChangeNotifier::Running();
  // poll() ignores a negative descriptor.
  struct pollfd ready[2] = {{wake.get(), POLLIN, 0},
                            {notifier ? notifier->queue() : -1, POLLIN, 0}};
  int n = poll(ready, 2, PollTimeout(deadline));
  int poll_error = errno;
  word.fetch_sub(kWaiter, std::memory_order_acq_rel);
  if (n < 0) return poll_error == EINTR || poll_error == ENOMEM;
  if (ready[0].revents & POLLIN) {
    uint64_t count;
    ssize_t taken = read(wake.get(), &count, sizeof count);
    (void)taken;  // EAGAIN: another waiter of this signal took it
  }
  if (ready[1].revents != 0) notifier->ReadQueue();
  return true;
}

std::unique_ptr<ChangeSignal> ChangeSignal::Create() {
  standin::UniqueFd wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake) return nullptr;
  return std::unique_ptr<ChangeSignal>(new ChangeSignal(std::make_shared<Impl>(std::move(wake))));
}

ChangeSignal::ChangeSignal(std::shared_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
ChangeSignal::~ChangeSignal() = default;

void ChangeSignal::Set() { impl_->Set(); }

WaitResult ChangeSignal::Wait() { return WaitFor(kWaitForever); }

WaitResult ChangeSignal::WaitFor(uint32_t timeout_ms) {
  const WaitDeadline deadline = DeadlineAfter(timeout_ms);
  Impl& signal = *impl_;
  while (!signal.TryConsume()) {
    if (Passed(deadline)) return WaitResult::kTimedOut;
    if (!signal.WaitOnce(deadline)) return WaitResult::kFailed;
  }
  return WaitResult::kSignalled;
}

}  // namespace zorvamx::platform
