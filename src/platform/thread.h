// Threads, sleeping and the high-resolution counter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zorvamx::platform {

// A started thread. Destroying the handle does not wait for the thread: it
// runs on by itself until its body returns (why the library relies on that:
// controller/zorvamx_gui_controller.h).
class Thread {
 public:
  // Starts `body` at once on a new thread with the default stack size.
  // Returns null when the thread could not be created. On Windows the
  // thread keeps the module that holds this code loaded until it has left it.
  static std::unique_ptr<Thread> Start(std::function<void()> body);

  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Waits at most `timeoutMs` for the thread to end; true if it has. Once
  // true, the body and everything it captured have been destroyed and none
  // of the thread's code runs any more. In a child forked since the thread
  // started, true at once: the thread is not there (fork copies only its
  // caller), and what it captured is left as it is.
  bool JoinFor(uint32_t timeoutMs);

  // False in a child forked since the thread started: its wake-ups (the
  // descriptors they write to) are shared with the parent, so the child
  // leaves them alone.
  bool InThisProcess() const;

  struct Impl;

 private:
  explicit Thread(std::unique_ptr<Impl> impl) noexcept;
  std::unique_ptr<Impl> impl_;
};

// The calling thread's identifier; unique among the threads that are alive.
uint64_t CurrentThreadId();

void SleepMilliseconds(uint32_t ms);

// A monotonic counter and its ticks per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

}  // namespace zorvamx::platform
