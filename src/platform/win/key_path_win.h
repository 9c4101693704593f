// Key paths and names as the Win32 calls take them: NUL-terminated.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/key_path_components.h"

namespace zorvamx::platform {

// A value name. Refused (nullopt) when it holds a NUL, which would silently
// address a different value.
inline std::optional<std::wstring> ToWin32Name(std::wstring_view name) {
  if (name.find(L'\0') != std::wstring_view::npos) return std::nullopt;
  return std::wstring(name);
}

// A key path below the root; the empty path is the root itself. Refused
// when it holds a NUL or an empty, "." or ".." component (so also a
// leading, trailing or doubled backslash): the registry would read some of
// these loosely and reach another key, and the Linux stand-in refuses the
// same paths.
inline std::optional<std::wstring> ToWin32KeyPath(std::wstring_view path) {
  if (!ForEachKeyPathComponent(path, [](std::wstring_view) { return true; })) return std::nullopt;
  return ToWin32Name(path);
}

}  // namespace zorvamx::platform
