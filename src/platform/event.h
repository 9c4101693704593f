// Manual-reset events: once set, an event stays signalled until reset, and
// every waiter is released. Ours rather than the system's: each is one word
// in memory that waiters sleep on (WaitOnAddress on Windows, a futex on
// Linux; see wait_on_word.h), so an event costs no kernel object and no
// handle, making one takes no system call, and both platforms share one
// implementation. In-process only.
#pragma once

#include <cstdint>
#include <memory>

namespace zorvamx::platform {

enum class WaitResult { kSignalled, kTimedOut, kFailed };

class Event {
 public:
  // Returns null when the event could not be made.
  static std::unique_ptr<Event> Create(bool initiallySignalled);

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
  // Waits at most `timeoutMs` milliseconds.
  WaitResult WaitFor(uint32_t timeoutMs);

  struct Impl;

 private:
  explicit Event(std::unique_ptr<Impl> impl) noexcept;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvamx::platform
