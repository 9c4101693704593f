#include "platform/tooling/registry_admin.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/key_path_win.h"

namespace zorvamx::platform {

namespace {

// Closes a key opened here, whatever way the function is left.
class ScopedKey {
 public:
  ScopedKey() noexcept = default;
  ~ScopedKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;

  HKEY* out() noexcept { return &key_; }
  HKEY get() const noexcept { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Value names may be 16383 characters long, key names 255.
constexpr DWORD kMaxNameLength = 16384;

// A path that names a key below the root: deleting the root itself would
// empty HKEY_LOCAL_MACHINE.
std::optional<std::wstring> SubkeyPath(std::wstring_view path) {
  if (path.empty()) return std::nullopt;
  return ToWin32KeyPath(path);
}

bool KeyExists(const std::wstring& path) {
  ScopedKey key;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE,
                       key.out()) == ERROR_SUCCESS;
}

wchar_t FoldAscii(wchar_t c) {
  return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Code-unit order after folding ASCII letters to lower case, the order the
// Linux stand-in lists names in, so tools print the same on both systems.
bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    wchar_t x = FoldAscii(a[i]);
    wchar_t y = FoldAscii(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

enum class NameKind { kValue, kSubkey };

std::vector<std::wstring> ListNames(std::wstring_view path, NameKind kind) {
  std::vector<std::wstring> names;
  std::optional<std::wstring> win32_path = ToWin32KeyPath(path);
  if (!win32_path) return names;
  ScopedKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32_path->c_str(), 0, KEY_READ,
                    key.out()) != ERROR_SUCCESS) {
    return names;
  }
  std::wstring buffer(kMaxNameLength, L'\0');
  for (DWORD index = 0;; ++index) {
    DWORD length = kMaxNameLength;
    LSTATUS status =
        kind == NameKind::kValue
            ? RegEnumValueW(key.get(), index, buffer.data(), &length, nullptr,
                            nullptr, nullptr, nullptr)
            : RegEnumKeyExW(key.get(), index, buffer.data(), &length, nullptr,
                            nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // a name too long to list
    if (status != ERROR_SUCCESS) break;       // the end, or the key is gone
    names.emplace_back(buffer.data(), length);
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

}  // namespace

bool CreateKey(std::wstring_view path) {
  std::optional<std::wstring> win32_path = ToWin32KeyPath(path);
  if (!win32_path) return false;
  ScopedKey key;
  return RegCreateKeyExW(HKEY_LOCAL_MACHINE, win32_path->c_str(), 0, nullptr,
                         REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE, nullptr,
                         key.out(), nullptr) == ERROR_SUCCESS;
}

bool DeleteKeyTree(std::wstring_view path) {
  std::optional<std::wstring> win32_path = SubkeyPath(path);
  if (!win32_path) return false;
  // RegDeleteTreeW empties the key (and, depending on the system, removes
  // it); RegDeleteKeyW removes what is left.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, win32_path->c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, win32_path->c_str());
  return !KeyExists(*win32_path);
}

bool DeleteValue(std::wstring_view path, std::wstring_view name) {
  std::optional<std::wstring> win32_path = ToWin32KeyPath(path);
  std::optional<std::wstring> win32_name = ToWin32Name(name);
  if (!win32_path || !win32_name) return false;
  ScopedKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32_path->c_str(), 0, KEY_SET_VALUE,
                    key.out()) != ERROR_SUCCESS) {
    return false;
  }
  return RegDeleteValueW(key.get(), win32_name->c_str()) == ERROR_SUCCESS;
}

std::vector<std::wstring> ListValueNames(std::wstring_view path) {
  return ListNames(path, NameKind::kValue);
}

std::vector<std::wstring> ListSubkeyNames(std::wstring_view path) {
  return ListNames(path, NameKind::kSubkey);
}

std::wstring DescribeRoot() { return L"HKEY_LOCAL_MACHINE"; }

size_t MaxValueBytes() { return static_cast<size_t>(MAXDWORD); }

std::wstring EntryProblem(std::wstring_view, std::wstring_view name, bool is_value) {
  size_t limit = is_value ? kMaxNameLength - 1 : 255;
  if (name.size() > limit) {
    return L"the name is " + std::to_wstring(name.size()) + L" characters long; the registry takes " +
           std::to_wstring(limit) + L" at most";
  }
  return std::wstring();
}

// Windows gives its own reasons; nothing more is known here.
std::wstring KeyProblem(std::wstring_view, bool) { return std::wstring(); }

}  // namespace zorvamx::platform
