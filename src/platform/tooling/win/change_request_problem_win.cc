#include "platform/tooling/change_request_problem.h"

#include <windows.h>

namespace zorvamx::platform {

// The system's own text for the error code.
std::wstring ChangeRequestProblem(int error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring problem = length > 0 ? std::wstring(text, length) : std::wstring();
  LocalFree(text);
  while (!problem.empty() && (problem.back() == L'\r' || problem.back() == L'\n' ||
                              problem.back() == L'.' || problem.back() == L' ')) {
    problem.pop_back();
  }
  return problem.empty() ? L"error " + std::to_wstring(error) : problem;
}

}  // namespace zorvamx::platform
