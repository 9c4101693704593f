/*
 * Wraps a Win32 auto-reset event that starts unsignalled: Set signals it, and a WaitFor that
 * returns kSignalled uses the signal up.
 */
#include "platform/win/change_signal_win.h"

#include <memory>

namespace zorvamx::platform {

std::unique_ptr<ChangeSignal> ChangeSignal::Create() {
  // Allocated first, so that an allocation failure leaks no handle.
  auto impl = std::make_shared<Impl>();
  std::unique_ptr<ChangeSignal> signal(new ChangeSignal(impl));
  impl->handle.reset(CreateEventW(nullptr, /*bManualReset=*/FALSE, FALSE, nullptr));
  if (!impl->handle) return nullptr;
  return signal;
}

// Two calls with no wait between them leave one signal, so only one wait gets through.
void ChangeSignal::Set() { SetEvent(impl_->handle.get()); }

WaitResult ChangeSignal::WaitFor(uint32_t timeoutMs) {
  switch (WaitForSingleObject(impl_->handle.get(), timeoutMs)) {
    case WAIT_OBJECT_0:
      return WaitResult::kSignalled;
    case WAIT_TIMEOUT:
      return WaitResult::kTimedOut;
    default:
      return WaitResult::kFailed;
  }
}

}  // namespace zorvamx::platform
