#include "platform/event.h"

#include <atomic>

#include "platform/wait_on_word.h"

namespace zorvamx::platform {

namespace {
// The whole state is one word, so that Set touches nothing of the event
// after the one atomic step that a waiter may see.
constexpr uint32_t kSignalled = 1u;
constexpr uint32_t kSleeper = 1u << 1;  // bits 1..15 count sleeping waiters
constexpr uint32_t kSleepers = 0xFFFEu;
constexpr uint32_t kSetCount = 1u << 16;  // bits 16..31 count Sets, wrapping
}  // namespace

struct Event::Impl {
  std::atomic<uint32_t> word;
};

std::unique_ptr<Event> Event::Create(bool initiallySignalled) {
  auto impl = std::make_unique<Impl>();
  impl->word.store(initiallySignalled ? kSignalled : 0u, std::memory_order_relaxed);
  return std::unique_ptr<Event>(new Event(std::move(impl)));
}

Event::Event(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
Event::~Event() = default;

void Event::Set() {
  std::atomic<uint32_t>& word = impl_->word;
  uint32_t old = word.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    // Written even when already set, so that every Set releases what came
    // before it to the next waiter.
    next = (old & kSignalled) ? old : (old | kSignalled) + kSetCount;
  } while (
      !word.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));
  if (!(old & kSignalled) && (old & kSleepers)) WakeWordSleepers(word);
}

void Event::Reset() { impl_->word.fetch_and(~kSignalled, std::memory_order_acq_rel); }

WaitResult Event::Wait() { return WaitFor(kWaitForever); }

WaitResult Event::WaitFor(uint32_t timeoutMs) {
  std::atomic<uint32_t>& word = impl_->word;
  const WaitDeadline deadline = DeadlineAfter(timeoutMs);
  uint32_t now = word.load(std::memory_order_acquire);
  while (!(now & kSignalled)) {
    if (Passed(deadline)) return WaitResult::kTimedOut;
    if ((now & kSleepers) == kSleepers) return WaitResult::kFailed;  // no room to count one more
    if (!word.compare_exchange_weak(now, now + kSleeper, std::memory_order_acquire)) continue;
    SleepWhileWordIs(word, now + kSleeper, deadline);
    uint32_t after = word.fetch_sub(kSleeper, std::memory_order_acq_rel) - kSleeper;
    // A Set while asleep releases this waiter even if a Reset followed.
    if ((after & ~(kSleepers | kSignalled)) != (now & ~(kSleepers | kSignalled))) {
      return WaitResult::kSignalled;
    }
    now = after;
  }
  return WaitResult::kSignalled;
}

}  // namespace zorvamx::platform
