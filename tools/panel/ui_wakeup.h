// Wakes the panel's UI thread from any thread, or from a signal handler: a
// self-pipe whose read end the UI thread polls together with the terminal.
#pragma once

namespace zorvamx::panel {

class UiWakeup {
 public:
  UiWakeup();  // throws std::system_error when no pipe can be made
  ~UiWakeup();
  UiWakeup(const UiWakeup&) = delete;
  UiWakeup& operator=(const UiWakeup&) = delete;

  // Readable after Wake until Drain.
  int fd() const { return read_; }

  // Never blocks, and is async-signal-safe: when the pipe is full a wake-up
  // is already pending, and one is all the UI thread needs.
  void Wake() const noexcept;
  void Drain() const noexcept;

  // Blocks until `inputFd` has input, Wake was called, a signal came or
  // `timeoutMs` passed (never, when negative). False when `inputFd` has
  // hung up.
  bool WaitForInputOrWake(int inputFd, int timeoutMs = -1) const noexcept;

 private:
  int read_ = -1;
  int write_ = -1;
};

}  // namespace zorvamx::panel
