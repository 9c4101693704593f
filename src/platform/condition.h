// A condition variable for a std::mutex, sleeping on a word in memory (see
// wait_on_word.h). Unlike std::condition_variable it touches no per-thread
// state of the C++ runtime's thread library: under MinGW-w64 that state
// takes a thread-local slot of the process that an unloaded DLL never gives
// back.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zorvamx::platform {

class Condition {
 public:
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  // Unlocks `lock`, sleeps until the next NotifyAll (or spuriously), and
  // locks it again.
  void Wait(std::unique_lock<std::mutex>& lock);
  // Waits until `ready()`, which is tested with the lock held.
  template <class Predicate>
  void Wait(std::unique_lock<std::mutex>& lock, Predicate ready) {
    while (!ready()) Wait(lock);
  }
  // Wakes every waiter. Called after the state they wait for has changed
  // under the mutex, with the mutex held or not.
  void NotifyAll();

 private:
  // Moves on at each NotifyAll; a waiter sleeps while it holds the value it
  // read under the mutex.
  std::atomic<uint32_t> generation_{0};
};

}  // namespace zorvamx::platform
