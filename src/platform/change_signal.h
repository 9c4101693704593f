// What a registry change request signals (RegistryKey::RequestChangeNotification).
// Auto-reset: a wait that succeeds consumes the signal, so nothing needs
// clearing before the next request. Windows: an auto-reset event, the kind
// of object the registry signals. Linux: a word to sleep on, and a waiter
// whose request is armed reads the registry's change queue itself rather
// than waiting for another thread to do it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/event.h"  // WaitResult

namespace zorvamx::platform {

class ChangeSignal {
 public:
  // Null when the system could not make one.
  static std::unique_ptr<ChangeSignal> Create();

  ~ChangeSignal();
  ChangeSignal(const ChangeSignal&) = delete;
  ChangeSignal& operator=(const ChangeSignal&) = delete;

  // Signals, waking a waiter; from any thread (a monitor's Stop, say).
  void Set();
  // Waits until signalled, and consumes the signal.
  WaitResult Wait();
  // Waits at most `timeoutMs` milliseconds; consumes the signal if it came.
  WaitResult WaitFor(uint32_t timeoutMs);

  struct Impl;  // defined by each platform implementation
  // Shared, so that a pending change request may outlive this object.
  const std::shared_ptr<Impl>& impl() const noexcept { return impl_; }

 private:
  explicit ChangeSignal(std::shared_ptr<Impl> impl) noexcept;
  std::shared_ptr<Impl> impl_;
};

}  // namespace zorvamx::platform
