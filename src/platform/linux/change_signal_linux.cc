#include "platform/linux/change_signal_linux.h"

#include <memory>

#include "platform/linux/change_notifier_linux.h"

namespace zorvamx::platform {

void ChangeSignal::Impl::Set() {
  uint32_t old = word.fetch_or(kSignalled, std::memory_order_acq_rel);
  if (old & kSignalled) return;  // its waiter, if any, was woken then
  if (old & kPolling) standin::WakePollingWaiter();
  if (old >= kSleeper) WakeWordSleepers(word);
}

void ChangeSignal::Impl::HandOff() {
  uint32_t old = word.fetch_or(kHandOff, std::memory_order_acq_rel);
  if (!(old & (kSignalled | kHandOff)) && old >= kSleeper) WakeWordSleepers(word);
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

bool ChangeSignal::Impl::BeginPolling() {
  uint32_t now = word.load(std::memory_order_acquire);
  while (!(now & kSignalled)) {
    if (word.compare_exchange_weak(now, now | kPolling, std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
      return true;
    }
  }
  return false;
}

void ChangeSignal::Impl::Sleep(const WaitDeadline& deadline, bool (*look_first)()) {
  uint32_t now = word.load(std::memory_order_acquire);
  if (now & (kSignalled | kHandOff)) return;
  if (!word.compare_exchange_strong(now, now + kSleeper)) return;  // changed: look again
  if (look_first == nullptr || !look_first()) SleepWhileWordIs(word, now + kSleeper, deadline);
  word.fetch_sub(kSleeper, std::memory_order_acq_rel);
}

std::unique_ptr<ChangeSignal> ChangeSignal::Create() {
  return std::unique_ptr<ChangeSignal>(new ChangeSignal(std::make_shared<Impl>()));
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
    if (standin::ChangeNotifier* notifier = standin::ChangeNotifier::Running()) {
      // Reads the change queue itself when no other waiter does.
      if (!notifier->Wait(signal, deadline)) return WaitResult::kFailed;
    } else {
      // Nothing can be armed yet. Should the notifier start meanwhile and
      // this signal be armed, the request wakes this sleeper to join in.
      signal.Sleep(deadline, [] { return standin::ChangeNotifier::Running() != nullptr; });
      signal.ClearHandOff();
    }
  }
  return WaitResult::kSignalled;
}

}  // namespace zorvamx::platform
