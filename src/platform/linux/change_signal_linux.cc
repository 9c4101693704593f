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

}  // namespace

namespace standin {
void WakePollers(int wakeFd) {
  uint64_t one = 1;
  // A full counter (never, in practice) still wakes the poll.
  ssize_t written = write(wakeFd, &one, sizeof one);
  (void)written;
}
}  // namespace standin

using standin::ChangeNotifier;
using standin::WakePollers;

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

bool ChangeSignal::Impl::Watch(ChangeNotifier* notifier) {
  std::lock_guard<std::mutex> lock(notifiersMutex);
  if (std::find(notifiers.begin(), notifiers.end(), notifier) != notifiers.end()) return false;
  notifiers.push_back(notifier);
  return true;
}

void ChangeSignal::Impl::Unwatch(ChangeNotifier* notifier) {
  std::lock_guard<std::mutex> lock(notifiersMutex);
  notifiers.erase(std::remove(notifiers.begin(), notifiers.end(), notifier), notifiers.end());
}

bool ChangeSignal::Impl::WaitOnce(const WaitDeadline& deadline) {
  // Counted before the notifiers are looked up: a request that arms this
  // signal on another notifier afterwards sees the waiter and nudges it
  // (KeyWatch::Request).
  if (word.fetch_add(kWaiter) & kSignalled) {
    word.fetch_sub(kWaiter);
    return true;
  }
  // The signal's eventfd first, then the queues it is armed on: usually
  // one, so the common case needs no allocation.
  constexpr size_t kInline = 4;
  struct pollfd inlineReady[1 + kInline];
  ChangeNotifier* inlinePolled[kInline];
  std::vector<struct pollfd> moreReady;
  std::vector<ChangeNotifier*> morePolled;
  struct pollfd* ready = inlineReady;
  ChangeNotifier** polled = inlinePolled;
  size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(notifiersMutex);
    if (notifiers.size() > kInline) {
      moreReady.resize(1 + notifiers.size());
      morePolled.resize(notifiers.size());
      ready = moreReady.data();
      polled = morePolled.data();
    }
    for (ChangeNotifier* notifier : notifiers) polled[count++] = notifier;
  }
  // On the shared notifier only its leader polls the queue; the others wait
  // for their signal, or for the poll to be handed to them.
  standin::PollSeat seat;
  seat.wakeFd = wake.get();
  ChangeNotifier* seated = nullptr;
  ready[0] = {wake.get(), POLLIN, 0};
  for (size_t i = 0; i < count; ++i) {
    bool polls = true;
    if (polled[i]->shared() && seated == nullptr) {
      seated = polled[i];
      polls = seated->TakeSeat(&seat);
    }
    // poll() ignores a negative descriptor.
    ready[1 + i] = {polls ? polled[i]->queue() : -1, POLLIN, 0};
  }
  bool failed = false;
  while (true) {
    int n = poll(ready, static_cast<nfds_t>(1 + count), PollTimeout(deadline));
    if (n < 0) {
      failed = errno != EINTR && errno != ENOMEM;
      break;
    }
    bool woken = (ready[0].revents & POLLIN) != 0;
    if (woken) {
      uint64_t counter;
      ssize_t taken = read(wake.get(), &counter, sizeof counter);
      (void)taken;  // EAGAIN: another waiter of this signal took it
    }
    // Notifiers are never freed, so one unwatched meanwhile is still there.
    for (size_t i = 0; i < count; ++i) {
      if (ready[1 + i].revents & POLLIN) polled[i]->ReadQueue();
      // Not a queue to wait on any more (never so in practice): leave it.
      if (ready[1 + i].revents & ~POLLIN) ready[1 + i].fd = -1;
    }
    // Events for other requests only: poll on, keeping the seat, so that a
    // leader passes the poll on only when it leaves for its own change.
    if (n == 0 || woken || (word.load(std::memory_order_acquire) & kSignalled)) break;
  }
  if (seated != nullptr) seated->LeaveSeat(&seat);
  word.fetch_sub(kWaiter, std::memory_order_acq_rel);
  return !failed;
}

std::unique_ptr<ChangeSignal> ChangeSignal::Create() {
  standin::UniqueFd wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake) return nullptr;
  return std::unique_ptr<ChangeSignal>(new ChangeSignal(std::make_shared<Impl>(std::move(wake))));
}

void ChangeSignal::Set() { impl_->Set(); }

WaitResult ChangeSignal::WaitFor(uint32_t timeoutMs) {
  const WaitDeadline deadline = DeadlineAfter(timeoutMs);
  Impl& signal = *impl_;
  while (!signal.TryConsume()) {
    if (Passed(deadline)) return WaitResult::kTimedOut;
    if (!signal.WaitOnce(deadline)) return WaitResult::kFailed;
  }
  return WaitResult::kSignalled;
}

}  // namespace zorvamx::platform
