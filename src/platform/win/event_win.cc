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
    default:
      return WaitResult::kFailed;
  }
}
}  // namespace

std::unique_ptr<Event> Event::Create(bool initially_signalled) {
  HANDLE handle = CreateEventW(nullptr, /*bManualReset=*/TRUE,
                               initially_signalled ? TRUE : FALSE, nullptr);
  if (handle == nullptr) return nullptr;
  auto impl = std::make_shared<Impl>();
  impl->handle.reset(handle);
  return std::unique_ptr<Event>(new Event(std::move(impl)));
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
