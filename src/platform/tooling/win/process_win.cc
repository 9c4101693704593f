#include "platform/tooling/process.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win/handle_win.h"

namespace zorvamx::platform {

namespace {

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

// Quotes one argument so that the child's runtime splits the command line
// back into the same argument: backslashes are literal except before a
// quote, where they must be doubled.
void AppendQuoted(const std::wstring& argument, std::wstring* commandLine) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    commandLine->append(argument);
    return;
  }
  commandLine->push_back(L'"');
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      commandLine->append(backslashes * 2 + 1, L'\\');
    } else {
      commandLine->append(backslashes, L'\\');
    }
    backslashes = 0;
    commandLine->push_back(c);
  }
  // The closing quote follows: the trailing backslashes must not escape it.
  commandLine->append(backslashes * 2, L'\\');
  commandLine->push_back(L'"');
}

// The folder holding the running executable, without a trailing separator.
std::wstring ExecutableDirectory() {
  std::wstring path = ModulePath();
  size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return std::wstring();
  path.resize(separator);
  return path;
}

}  // namespace

std::wstring SiblingExecutable(const std::wstring& program) {
  return ExecutableDirectory() + L"\\" + program + L".exe";
}

struct ChildProcess::Impl {
  UniqueHandle process;
};

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::wstring>& argv) {
  if (argv.empty()) return nullptr;
  std::wstring commandLine;
  for (const std::wstring& argument : argv) {
    if (!commandLine.empty()) commandLine.push_back(L' ');
    AppendQuoted(argument, &commandLine);
  }

  // The child writes to our standard handles, so that its messages end up
  // in the test's output.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  // No application name: argv[0] is found as a command line's first word.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr,
                      /*bInheritHandles=*/TRUE, 0, nullptr, nullptr, &startup, &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  UniqueHandle process(info.hProcess);
  auto impl = std::make_unique<Impl>();
  impl->process = std::move(process);
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
ChildProcess::~ChildProcess() = default;

int ChildProcess::WaitFor(uint32_t timeoutMs) {
  if (WaitForSingleObject(impl_->process.get(), timeoutMs) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(impl_->process.get(), &code)) return -1;
  return static_cast<int>(code);
}

bool RunUnprivileged(bool (*)(void*), void*, bool* supported) {
  // Tests run as an administrator or not as the machine is set up; there is
  // no user to drop to from inside the process.
  *supported = false;
  return false;
}

}  // namespace zorvamx::platform
