#include "platform/tooling/change_request_error.h"

#include <windows.h>

namespace zorvamx::platform {

std::string DescribeChangeRequestError(int error) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string described = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  // The system's text ends its sentence and the line; the caller ends both.
  while (!described.empty() && (described.back() == '\n' || described.back() == '\r' ||
                                described.back() == '.' || described.back() == ' ')) {
    described.pop_back();
  }
  return described;
}

}  // namespace zorvamx::platform
