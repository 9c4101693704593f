/*
 * Implements a manual-reset Win32 event: once signalled it stays so and lets every wait through
 * until Reset, and both waits translate their Win32 result through one helper.
 */
#include "platform/win/event_win.h"

#include <memory>

namespace zorvamx::platform {

namespace {
WaitResult ToWaitResult(DWORD result) {
  switch (result) {
    case WAIT_OBJECT_0:
      return WaitResult::kSignalled;
    case WAIT_TIMEOUT:
      return WaitResult::kTimedOut;
    // WAIT_FAILED lands here, so a failed wait is not mistaken for a timeout.
    default:
      return WaitResult::kFailed;
  }
}
}  // namespace

std::unique_ptr<Event> Event::Create(bool initially_signalled) {
  // Allocated first, so that an allocation failure leaks no handle.
  auto impl = std::make_shared<Impl>();
  std::unique_ptr<Event> event(new Event(impl));
  impl->handle.reset(CreateEventW(nullptr, /*bManualReset=*/TRUE,
                                  initially_signalled ? TRUE : FALSE, nullptr));
  // Returning null destroys the half-made event; its handle is still empty, so nothing is closed.
  if (!impl->handle) return nullptr;
  return event;
}

Event::Event(std::shared_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
Event::~Event() = default;

void Event::Set() { SetEvent(impl_->handle.get()); }
void Event::Reset() { ResetEvent(impl_->handle.get()); }

WaitResult Event::Wait() {
  return ToWaitResult(WaitForSingleObject(impl_->handle.get(), INFINITE));
}

WaitResult Event::WaitFor(uint32_t timeout_ms) {
  return ToWaitResult(WaitForSingleObject(impl_->handle.get(), timeout_ms));
}

}  // namespace zorvamx::platform
