/*
 * Builds the event on a flag guarded by a mutex and a condition variable: both waits sleep until
 * they see the flag set, and leave it set for later waiters.
 */
#include "platform/linux/event_linux.h"

#include <memory>
#include <new>

namespace zorvamx::platform {

std::unique_ptr<Event> Event::Create(bool initially_signalled) {
  return std::unique_ptr<Event>(
      new Event(std::make_shared<Impl>(initially_signalled)));
}

Event::Event(std::shared_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
Event::~Event() = default;

void Event::Set() { impl_->Set(); }
void Event::Reset() { impl_->Reset(); }

WaitResult Event::Wait() {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // The flag is tested before sleeping, so an event already set returns at once and a spurious
  // wakeup sleeps again.
  impl_->changed.wait(lock, [this] { return impl_->signalled; });
  return WaitResult::kSignalled;
}

WaitResult Event::WaitFor(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // steady_clock: a change of the wall clock must not stretch the bound.
  bool signalled = impl_->changed.wait_for(
      lock, std::chrono::milliseconds(timeout_ms),
      [this] { return impl_->signalled; });
  // This is the flag's value at the last test, so 0 ms just polls it.
  return signalled ? WaitResult::kSignalled : WaitResult::kTimedOut;
}

}  // namespace zorvamx::platform
