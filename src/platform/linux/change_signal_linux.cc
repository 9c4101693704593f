#include "platform/linux/change_signal_linux.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>

#include "platform/linux/change_notifier_linux.h"
#include "platform/linux/notifier_pool_linux.h"

namespace zorvamx::platform {

namespace {

using standin::ChangeNotifier;
using standin::UniqueFd;

int EpollTimeout(const WaitDeadline& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - WaitClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Edge-triggered: each Set that finds a sleeper wakes one, and the counter
// is never read back (it would take 2^64 writes to fill).
bool AddWake(int set, int wake) {
  struct epoll_event event = {};
  event.events = EPOLLIN | EPOLLET;
  event.data.ptr = nullptr;
  return epoll_ctl(set, EPOLL_CTL_ADD, wake, &event) == 0;
}

// Exclusive: one event wakes one sleeper among every set the queue is in.
bool AddQueue(int set, ChangeNotifier* notifier, int queue) {
  struct epoll_event event = {};
  event.events = EPOLLIN | EPOLLEXCLUSIVE;
  event.data.ptr = notifier;
  return epoll_ctl(set, EPOLL_CTL_ADD, queue, &event) == 0;
}

}  // namespace

std::shared_ptr<ChangeSignal::Impl> ChangeSignal::Impl::Create() {
  UniqueFd wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  UniqueFd set(epoll_create1(EPOLL_CLOEXEC));
  if (!wake || !set || !AddWake(set.get(), wake.get())) return nullptr;
  std::shared_ptr<Impl> impl(new Impl(std::move(wake), std::move(set)));
  impl->forkGeneration_ = standin::ForkGeneration();
  impl->polled_.reserve(1);
  return impl;
}

void ChangeSignal::Impl::Set() {
  uint32_t old = word.fetch_or(kSignalled, std::memory_order_acq_rel);
  // No sleeper: whoever waits next finds the word set. That is also the
  // case of the one thread that reads a queue for its own signal.
  if ((old & kSignalled) || old < kSleeper) return;
  uint64_t one = 1;
  ssize_t written = write(wakeFd_.load(std::memory_order_acquire), &one, sizeof one);
  (void)written;  // a full counter (never, in practice) still wakes the set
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

bool ChangeSignal::Impl::OwnDescriptors() {
  const uint64_t generation = standin::ForkGeneration();
  if (forkGeneration_ == generation && set_) return true;
  // The sleepers counted are the parent's threads, which this process does
  // not have; its own are counted only after this.
  word.fetch_and(kSignalled, std::memory_order_acq_rel);
  set_.reset();
  if (wake_) {
    inheritedWakes_.reserve(inheritedWakes_.size() + 1);
    inheritedWakes_.push_back(std::move(wake_));
  }
  wake_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  UniqueFd set(epoll_create1(EPOLL_CLOEXEC));
  if (!wake_ || !set || !AddWake(set.get(), wake_.get())) return false;
  wakeFd_.store(wake_.get(), std::memory_order_release);
  // Only this process's queues: an inherited notifier has none here.
  for (Polled& polled : polled_) {
    polled.queue = polled.notifier->queue();
    if (polled.queue >= 0 && !AddQueue(set.get(), polled.notifier, polled.queue)) return false;
  }
  set_ = std::move(set);
  forkGeneration_ = generation;
  return true;
}

void ChangeSignal::Impl::Attach(ChangeNotifier* notifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find_if(polled_.begin(), polled_.end(),
                            [notifier](const Polled& p) { return p.notifier == notifier; });
  if (found != polled_.end()) {
    ++found->attached;
    return;
  }
  Polled polled = {notifier, notifier->queue(), 1};
  polled_.push_back(polled);
  // A sleeper already in the set wakes for the queue from now on. Without
  // it (no memory for the set: never, in practice) a change still comes
  // through whichever sleeper of another set is woken.
  if (set_ && forkGeneration_ == standin::ForkGeneration() && polled.queue >= 0) {
    AddQueue(set_.get(), notifier, polled.queue);
  }
}

void ChangeSignal::Impl::Detach(ChangeNotifier* notifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find_if(polled_.begin(), polled_.end(),
                            [notifier](const Polled& p) { return p.notifier == notifier; });
  if (found == polled_.end() || --found->attached > 0) return;
  if (set_ && forkGeneration_ == standin::ForkGeneration() && found->queue >= 0) {
    epoll_ctl(set_.get(), EPOLL_CTL_DEL, found->queue, nullptr);
  }
  polled_.erase(found);
}

bool ChangeSignal::Impl::WaitOnce(const WaitDeadline& deadline) {
  constexpr int kEvents = 8;
  struct epoll_event ready[kEvents];
  int set;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!OwnDescriptors()) return false;
    set = set_.get();
  }
  // Counted before the word is looked at: a Set after this writes the
  // eventfd, and the sleep below ends at once.
  if (word.fetch_add(kSleeper, std::memory_order_acq_rel) & kSignalled) {
    word.fetch_sub(kSleeper, std::memory_order_acq_rel);
    return true;
  }
  int n;
  do {
    n = epoll_wait(set, ready, kEvents, EpollTimeout(deadline));
  } while (n < 0 && errno == EINTR && !deadline);
  // Not a sleeper any more: a Set made while this thread reads the queues
  // only sets the word.
  word.fetch_sub(kSleeper, std::memory_order_acq_rel);
  if (n < 0) return errno == EINTR || errno == ENOMEM;
  // Every queue reported is read: the kernel woke this thread, and no other,
  // for what is in it. Notifiers are never freed, so one this signal was
  // detached from meanwhile is still there.
  while (true) {
    for (int i = 0; i < n; ++i) {
      auto* notifier = static_cast<ChangeNotifier*>(ready[i].data.ptr);
      if (notifier != nullptr) notifier->ReadQueue();
    }
    if (n < kEvents) return true;
    n = epoll_wait(set, ready, kEvents, 0);  // more were ready than fitted
    if (n < 0) return true;
  }
}

std::unique_ptr<ChangeSignal> ChangeSignal::Create() {
  std::shared_ptr<Impl> impl = Impl::Create();
  if (impl == nullptr) return nullptr;
  return std::unique_ptr<ChangeSignal>(new ChangeSignal(std::move(impl)));
}

void ChangeSignal::Set() { impl_->Set(); }

WaitResult ChangeSignal::WaitFor(uint32_t timeoutMs) {
  const WaitDeadline deadline = DeadlineAfter(timeoutMs);
  Impl& signal = *impl_;
  // At least one look at the queues, also with no time to wait: a change
  // queued and not read yet is a change that came.
  for (bool looked = false; !signal.TryConsume(); looked = true) {
    if (looked && Passed(deadline)) return WaitResult::kTimedOut;
    if (!signal.WaitOnce(deadline)) return WaitResult::kFailed;
  }
  return WaitResult::kSignalled;
}

}  // namespace zorvamx::platform
