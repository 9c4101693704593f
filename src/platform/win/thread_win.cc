#include "platform/thread.h"

#include <windows.h>

#include <memory>

#include "platform/win/handle_win.h"

namespace zorvamx::platform {

struct Thread::Impl {
  UniqueHandle handle;
};

namespace {

// What a new thread is handed: its body, and a reference to the module that
// holds this code, taken by the creating thread so that the module cannot go
// before the thread has begun.
struct Launch {
  std::function<void()> body;
  HMODULE module = nullptr;
};

DWORD WINAPI RunBody(LPVOID parameter) {
  HMODULE module = nullptr;
  {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(parameter));
    module = launch->module;
    launch->body();
  }  // the body and its captures are destroyed inside the module
  // Leaves the module's code and lets go of it in one step.
  FreeLibraryAndExitThread(module, 0);
  return 0;  // not reached
}

}  // namespace

std::unique_ptr<Thread> Thread::Start(std::function<void()> body) {
  // Allocated first, so that an allocation failure leaks no handle.
  auto launch = std::make_unique<Launch>();
  launch->body = std::move(body);
  std::unique_ptr<Thread> thread(new Thread(std::make_unique<Impl>()));
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&RunBody), &launch->module))
    return nullptr;
  HANDLE handle = CreateThread(nullptr, 0, RunBody, launch.get(), 0, nullptr);
  if (handle == nullptr) {
    FreeLibrary(launch->module);
    return nullptr;
  }
  launch.release();  // the thread owns it now
  thread->impl_->handle.reset(handle);
  return thread;
}

Thread::Thread(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
// Closing the handle does not end the thread; it runs on by itself.
Thread::~Thread() = default;

// Windows has no fork.
bool Thread::InThisProcess() const { return true; }

bool Thread::JoinFor(uint32_t timeoutMs) {
  return WaitForSingleObject(impl_->handle.get(), timeoutMs) == WAIT_OBJECT_0;
}

uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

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
