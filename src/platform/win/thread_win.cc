#include "platform/thread.h"

#include <windows.h>

#include <memory>

#include "platform/win/handle_win.h"

namespace zorvamx::platform {

struct Thread::Impl {
  UniqueHandle handle;
};

namespace {
DWORD WINAPI RunBody(LPVOID parameter) {
  std::unique_ptr<std::function<void()>> body(
      static_cast<std::function<void()>*>(parameter));
  (*body)();
  return 0;
}
}  // namespace

std::unique_ptr<Thread> Thread::Start(std::function<void()> body) {
  // Allocated first, so that an allocation failure leaks no handle.
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  std::unique_ptr<Thread> thread(new Thread(std::make_unique<Impl>()));
  HANDLE handle = CreateThread(nullptr, 0, RunBody, owned.get(), 0, nullptr);
  if (handle == nullptr) return nullptr;
  owned.release();  // the thread owns its body now
  thread->impl_->handle.reset(handle);
  return thread;
}

Thread::Thread(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
// Closing the handle does not end the thread; it runs on by itself.
Thread::~Thread() = default;

bool Thread::JoinFor(uint32_t timeout_ms) {
  return WaitForSingleObject(impl_->handle.get(), timeout_ms) == WAIT_OBJECT_0;
}

void SleepMilliseconds(uint32_t ms) { Sleep(ms); }

int64_t PerformanceCounter() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

int64_t PerformanceFrequency() {
  LARGE_INTEGER value;
  QueryPerformanceFrequency(&value);
  return value.QuadPart;
}

}  // namespace zorvamx::platform
