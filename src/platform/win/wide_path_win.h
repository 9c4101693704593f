// Registry names as the Win32 calls take them: NUL-terminated, so a name
// with an embedded NUL would silently address a different key or value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvamx::platform {

inline std::optional<std::wstring> ToWin32Name(std::wstring_view name) {
  if (name.find(L'\0') != std::wstring_view::npos) return std::nullopt;
  return std::wstring(name);
}

}  // namespace zorvamx::platform
