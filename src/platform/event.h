// Manual-reset events: once set, an event stays signalled until reset, and
// every waiter is released. In-process only: a word in memory that waiters
// sleep on (see wait_on_word.h), with no kernel object behind it.
#pragma once

#include <cstdint>
#include <memory>

namespace zorvamx::platform {

enum class WaitResult { kSignalled, kTimedOut, kFailed };

class Event {
 public:
  // Returns null when the event could not be made.
  static std::unique_ptr<Event> Create(bool initially_signalled);

  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Releases every thread waiting at this moment, even if the event is
  // reset before one of them has run. A waiter that sees the signal may
  // destroy the event at once.
  void Set();
  void Reset();
  // Waits until the event is signalled.
  WaitResult Wait();
  // Waits at most `timeout_ms` milliseconds.
  WaitResult WaitFor(uint32_t timeout_ms);

  struct Impl;

 private:
  explicit Event(std::unique_ptr<Impl> impl) noexcept;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvamx::platform
