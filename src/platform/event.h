// Manual-reset events: once set, an event stays signalled until reset, and
// every waiter is released.
#pragma once

#include <cstdint>
#include <memory>

namespace zorvamx::platform {

enum class WaitResult { kSignalled, kTimedOut, kFailed };

class Event {
 public:
  // Returns null when the system could not create the event.
  static std::unique_ptr<Event> Create(bool initially_signalled);

  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits until the event is signalled.
  WaitResult Wait();
  // Waits at most `timeout_ms` milliseconds.
  WaitResult WaitFor(uint32_t timeout_ms);

  struct Impl;  // defined by each platform implementation
  Impl& impl() const noexcept { return *impl_; }
  // For a pending change request, which must outlive this Event safely.
  std::shared_ptr<Impl> shared_impl() const noexcept { return impl_; }

 private:
  explicit Event(std::shared_ptr<Impl> impl) noexcept;
  // Shared so that a pending registry change request can keep the event's
  // state alive past the Event object.
  std::shared_ptr<Impl> impl_;
};

}  // namespace zorvamx::platform
