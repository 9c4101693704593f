#include "platform/tooling/process.h"

#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/text_encoding.h"

extern char** environ;

namespace zorvamx::platform {

namespace {

// The exit code of a child, shell style for one that a signal ended.
int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int64_t NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The user that owns nothing.
constexpr uid_t kNobody = 65534;

// The folder holding the running executable, without a trailing separator.
std::wstring ExecutableDirectory() {
  std::string path(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
  if (n <= 0) return std::wstring();
  path.resize(static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  path.resize(slash == 0 ? 1 : slash == std::string::npos ? 0 : slash);
  return WideFromUtf8(path);
}

// An argument in UTF-8; false when it holds a NUL (it would end the argument
// early) or is not valid Unicode.
bool ArgumentToUtf8(const std::wstring& argument, std::string* utf8) {
  if (argument.find(L'\0') != std::wstring::npos) return false;
  return WideToUtf8(argument, utf8);
}

}  // namespace

std::wstring SiblingExecutable(const std::wstring& program) {
  return ExecutableDirectory() + L"/" + program;
}

struct ChildProcess::Impl {
  pid_t pid = -1;
  int pidFd = -1;  // readable once the child has ended; -1 where unsupported
  bool reaped = false;
  int exitCode = -1;
};

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::wstring>& argv) {
  if (argv.empty()) return nullptr;
  std::vector<std::string> arguments;
  for (const std::wstring& argument : argv) {
    std::string utf8;
    if (!ArgumentToUtf8(argument, &utf8)) return nullptr;
    arguments.push_back(std::move(utf8));
  }
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(&argument[0]);
  pointers.push_back(nullptr);
  auto impl = std::make_unique<Impl>();
  if (posix_spawn(&impl->pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
    return nullptr;
  }
#ifdef SYS_pidfd_open
  impl->pidFd = static_cast<int>(syscall(SYS_pidfd_open, impl->pid, 0));
#endif
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
  if (impl_->pidFd >= 0) close(impl_->pidFd);
  // Reaps a child that has already ended; one still running goes on alone.
  if (!impl_->reaped) waitpid(impl_->pid, nullptr, WNOHANG);
}

int ChildProcess::WaitFor(uint32_t timeoutMs) {
  if (impl_->reaped) return impl_->exitCode;
  const int64_t deadline = NowMilliseconds() + timeoutMs;
  while (true) {
    int status = 0;
    pid_t done = waitpid(impl_->pid, &status, WNOHANG);
    if (done == impl_->pid) {
      impl_->reaped = true;
      impl_->exitCode = ExitCode(status);
      return impl_->exitCode;
    }
    if (done < 0 && errno != EINTR) return -1;
    int64_t left = deadline - NowMilliseconds();
    if (left <= 0) return -1;
    if (impl_->pidFd >= 0) {
      // Sleeps until the child ends or the time is up.
      struct pollfd ended {};
      ended.fd = impl_->pidFd;
      ended.events = POLLIN;
      poll(&ended, 1, static_cast<int>(left));
    } else {
      timespec pause{0, 5 * 1000000L};  // kernels without pidfd: look every 5 ms
      nanosleep(&pause, nullptr);
    }
  }
}

// Only root can become another user. Without that, the child would be the
// user who owns whatever the caller set up (a scratch area, say), which is no
// test of a refusal, so a process that is not root reports no support.
bool RunUnprivileged(bool (*body)(void* context), void* context, bool* supported) {
  bool canDrop = geteuid() == 0;
  if (supported != nullptr) *supported = canDrop;
  if (!canDrop) return false;
  pid_t pid = fork();
  if (pid < 0) {
    if (supported != nullptr) *supported = false;
    return false;
  }
  if (pid == 0) {
    // The child of a threaded process: only system calls and the body.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
        geteuid() == 0) {
      _exit(3);
    }
    _exit(body(context) ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  int code = ExitCode(status);
  if (code == 3 && supported != nullptr) *supported = false;  // could not drop privileges
  return code == 0;
}

}  // namespace zorvamx::platform
