#include "platform/thread.h"

#include <windows.h>

#include <atomic>
#include <memory>

#include "platform/wait_on_word.h"

namespace zorvamx::platform {

namespace {

// Stands in the handle slot once the thread no longer needs its handle.
HANDLE const kThreadDone = INVALID_HANDLE_VALUE;

}  // namespace

// What the thread and its owner share. The owner waits on `ended` in
// process, not on the thread's handle, so that neither the wait nor the
// thread's exit from the system costs the owner a kernel call; the handle
// itself is closed by whichever of the two comes to it last, so mostly by
// the thread, off the owner's path.
struct ThreadEnd {
  std::atomic<uint32_t> ended{0};
  std::atomic<HANDLE> handle{nullptr};
};

struct Thread::Impl {
  std::shared_ptr<ThreadEnd> end;
};

namespace {

// What a new thread is handed: its body, the state it shares with its
// owner, and a reference to the module that holds this code, taken by the
// creating thread so that the module cannot go before the thread has left it.
struct Launch {
  std::function<void()> body;
  std::shared_ptr<ThreadEnd> shared;
  HMODULE module = nullptr;
};

DWORD WINAPI RunBody(LPVOID parameter) {
  HMODULE module = nullptr;
  std::shared_ptr<ThreadEnd> shared;
  {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(parameter));
    module = launch->module;
    shared = std::move(launch->shared);
    launch->body();
  }  // the body and its captures are destroyed inside the module
  shared->ended.store(1, std::memory_order_release);
  WakeWordSleepers(shared->ended);
  HANDLE handle = shared->handle.exchange(kThreadDone, std::memory_order_acq_rel);
  if (handle != nullptr) CloseHandle(handle);
  shared.reset();
  // Leaves the module's code and lets go of it in one step.
  FreeLibraryAndExitThread(module, 0);
  return 0;  // not reached
}

}  // namespace

std::unique_ptr<Thread> Thread::Start(std::function<void()> body) {
  // Allocated first, so that an allocation failure leaks no handle.
  auto launch = std::make_unique<Launch>();
  launch->body = std::move(body);
  launch->shared = std::make_shared<ThreadEnd>();
  std::shared_ptr<ThreadEnd> shared = launch->shared;
  std::unique_ptr<Thread> thread(new Thread(std::make_unique<Impl>(Impl{shared})));
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&RunBody), &launch->module))
    return nullptr;
  HANDLE handle = CreateThread(nullptr, 0, RunBody, launch.get(), 0, nullptr);
  if (handle == nullptr) {
    FreeLibrary(launch->module);
    return nullptr;
  }
  launch.release();  // the thread owns it now
  // A thread that has already finished leaves its handle to us.
  if (shared->handle.exchange(handle, std::memory_order_acq_rel) == kThreadDone)
    CloseHandle(handle);
  return thread;
}

Thread::Thread(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
// The thread runs on by itself.
Thread::~Thread() = default;

bool Thread::JoinFor(uint32_t timeout_ms) {
  const WaitDeadline deadline = DeadlineAfter(timeout_ms);
  while (impl_->end->ended.load(std::memory_order_acquire) == 0) {
    if (Passed(deadline)) return false;
    SleepWhileWordIs(impl_->end->ended, 0, deadline);
  }
  return true;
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
