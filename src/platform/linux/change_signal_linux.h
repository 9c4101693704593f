// The state behind a Linux ChangeSignal: one word that its waiter sleeps on,
// shared with the change notifier (change_notifier_linux.h), which signals it
// and asks its waiter to take over reading the change queue.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/change_signal.h"
#include "platform/wait_on_word.h"

namespace zorvamx::platform {

struct ChangeSignal::Impl {
  static constexpr uint32_t kSignalled = 1u;
  // The notifier asks a sleeping waiter to look whether it should read the
  // change queue now.
  static constexpr uint32_t kHandOff = 1u << 1;
  // The waiter sleeps in poll() on the notifier's descriptors, so a Set
  // from elsewhere must wake it there.
  static constexpr uint32_t kPolling = 1u << 2;
  static constexpr uint32_t kSleeper = 1u << 3;  // bits 3.. count sleepers

  // Wakes the waiter, wherever it sleeps. Touches nothing of this object
  // after the one atomic step a waiter may see.
  void Set();
  void HandOff();
  void ClearHandOff() { word.fetch_and(~kHandOff, std::memory_order_acq_rel); }
  bool IsSignalled() const { return word.load(std::memory_order_acquire) & kSignalled; }
  bool HasSleepers() const { return word.load() >= kSleeper; }
  // Takes the signal if it is there.
  bool TryConsume();
  // Marks the waiter as sleeping in poll(); false when already signalled.
  bool BeginPolling();
  void EndPolling() { word.fetch_and(~kPolling, std::memory_order_acq_rel); }
  // Sleeps until signalled, handed off or the deadline, or spuriously.
  // `look_first`, if given, is asked once the sleeper is counted: true
  // sends the caller back without sleeping.
  void Sleep(const WaitDeadline& deadline, bool (*look_first)() = nullptr);

  std::atomic<uint32_t> word{0};
};

}  // namespace zorvamx::platform
