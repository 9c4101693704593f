// Child processes, for tests and tools (the library starts none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zorvamx::platform {

// `program` in the running executable's folder, with the platform's
// executable suffix (".exe" on Windows) added.
std::wstring SiblingExecutable(const std::wstring& program);

// A started child process. Destroying the handle does not end the child.
class ChildProcess {
 public:
  // Starts `argv[0]` with the arguments that follow; the child inherits the
  // environment. Null when it could not be started.
  static std::unique_ptr<ChildProcess> Start(const std::vector<std::wstring>& argv);

  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits at most `timeoutMs`; returns the exit code, or -1 on time-out or
  // failure.
  int WaitFor(uint32_t timeoutMs);

  struct Impl;

 private:
  explicit ChildProcess(std::unique_ptr<Impl> impl) noexcept;
  std::unique_ptr<Impl> impl_;
};

// Runs `body` in a child process that cannot write where the current user
// may not, even when the current process runs as root (Linux: a forked child
// that dropped to the user nobody). Returns body's result; false with
// `supported` set to false when this process cannot do that (it is not root,
// or the platform has no such child).
bool RunUnprivileged(bool (*body)(void* context), void* context, bool* supported);

}  // namespace zorvamx::platform
