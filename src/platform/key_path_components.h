// The one rule for key paths on every platform: names separated by single
// backslashes, none of them empty, "." or "..". The empty path is the root.
#pragma once

#include <string_view>

namespace zorvamx::platform {

// Calls `visit(component)` for each name of `path` in order; false when a
// name breaks the rule or `visit` returns false.
template <class Visit>
bool ForEachKeyPathComponent(std::wstring_view path, Visit&& visit) {
  if (path.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = path.find(L'\\', start);
    std::wstring_view component =
        path.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
    if (component.empty() || component == L"." || component == L"..") return false;
    if (!visit(component)) return false;
    if (end == std::wstring_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace zorvamx::platform
