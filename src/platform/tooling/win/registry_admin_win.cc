#include "platform/tooling/registry_admin.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/name_folding.h"
#include "platform/win/handle_win.h"
#include "platform/win/key_path_win.h"

namespace zorvamx::platform {

namespace {

// Value names may be 16383 characters long, key names 255.
constexpr DWORD kMaxNameLength = 16384;

// A path that names a key below the root: deleting the root itself would
// empty HKEY_LOCAL_MACHINE.
std::optional<std::wstring> SubkeyPath(std::wstring_view path) {
  if (path.empty()) return std::nullopt;
  return ToWin32KeyPath(path);
}

// Opens the key at `path` with `sam`; closed when it cannot be opened.
UniqueHkey OpenKey(const std::wstring& path, REGSAM sam) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, sam, &key) != ERROR_SUCCESS) {
    return UniqueHkey();
  }
  return UniqueHkey(key);
}

bool KeyExists(const std::wstring& path) {
  return static_cast<bool>(OpenKey(path, KEY_QUERY_VALUE));
}

enum class NameKind { kValue, kSubkey };

// The names of an open key's values or subkeys, sorted in the order the
// Linux stand-in lists names in, so tools print the same on both systems.
std::vector<std::wstring> EnumerateNames(HKEY key, NameKind kind) {
  std::vector<std::wstring> names;
  std::wstring buffer(kMaxNameLength, L'\0');
  for (DWORD index = 0;; ++index) {
    DWORD length = kMaxNameLength;
    LSTATUS status =
        kind == NameKind::kValue
            ? RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr)
            : RegEnumKeyExW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // a name too long to list
    if (status != ERROR_SUCCESS) break;       // the end, or the key is gone
    names.emplace_back(buffer.data(), length);
  }
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return NameLessIgnoringCase(a, b);
  });
  return names;
}

std::vector<std::wstring> ListNames(std::wstring_view path, NameKind kind) {
  std::optional<std::wstring> win32Path = ToWin32KeyPath(path);
  if (!win32Path) return {};
  UniqueHkey key = OpenKey(*win32Path, KEY_READ);
  if (!key) return {};
  return EnumerateNames(key.get(), kind);
}

// The values of an open key, in listed order, each read with a buffer of its
// own length; a value that cannot be read is listed as unreadable.
std::vector<ListedValue> ReadValues(HKEY key) {
  std::vector<ListedValue> values;
  for (std::wstring& name : EnumerateNames(key, NameKind::kValue)) {
    ListedValue value;
    value.name = std::move(name);
    LSTATUS status = ERROR_MORE_DATA;
    for (int attempt = 0; attempt < 4 && status == ERROR_MORE_DATA; ++attempt) {
      // The length first (no buffer), then the data; again if it grew.
      DWORD type = REG_NONE;
      DWORD size = static_cast<DWORD>(value.data.size());
      status = RegQueryValueExW(key, value.name.c_str(), nullptr, &type,
                                attempt == 0 ? nullptr : value.data.data(), &size);
      if (status == ERROR_SUCCESS && attempt == 0) status = ERROR_MORE_DATA;
      if (status == ERROR_SUCCESS) value.type = type;
      value.data.resize(size);
    }
    if (status == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile
    if (status != ERROR_SUCCESS) value = ListedValue{std::move(value.name), 0, {}, false};
    values.push_back(std::move(value));
  }
  return values;
}

// The registry allows 512 levels, so one open key per level is few.
void Walk(HKEY key, const std::wstring& path,
          const std::function<void(const std::wstring&, const std::vector<ListedValue>&)>& visit) {
  visit(path, ReadValues(key));
  for (const std::wstring& name : EnumerateNames(key, NameKind::kSubkey)) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) continue;
    UniqueHkey child(opened);
    Walk(child.get(), path.empty() ? name : path + L'\\' + name, visit);
  }
}

}  // namespace

bool CreateKey(std::wstring_view path) {
  std::optional<std::wstring> win32Path = ToWin32KeyPath(path);
  if (!win32Path) return false;
  HKEY created = nullptr;
  LSTATUS status =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, win32Path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_QUERY_VALUE, nullptr, &created, nullptr);
  UniqueHkey key(status == ERROR_SUCCESS ? created : nullptr);
  return static_cast<bool>(key);
}

bool DeleteKeyTree(std::wstring_view path) {
  std::optional<std::wstring> win32Path = SubkeyPath(path);
  if (!win32Path) return false;
  // RegDeleteTreeW empties the key (and, depending on the system, removes
  // it); RegDeleteKeyW removes what is left.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, win32Path->c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, win32Path->c_str());
  return !KeyExists(*win32Path);
}

std::wstring KeyLockProblem(std::wstring_view) { return std::wstring(); }

TreeDeletion DeleteKeyTreeWhole(std::wstring_view path) {
  // The registry's own tree deletion: what it leaves is not told apart.
  TreeDeletion result;
  result.deleted = DeleteKeyTree(path);
  if (!result.deleted) result.problem = L"the key or a key below it cannot be deleted";
  return result;
}

bool DeleteValue(std::wstring_view path, std::wstring_view name) {
  std::optional<std::wstring> win32Path = ToWin32KeyPath(path);
  std::optional<std::wstring> win32Name = ToWin32Name(name);
  if (!win32Path || !win32Name) return false;
  UniqueHkey key = OpenKey(*win32Path, KEY_SET_VALUE);
  return key && RegDeleteValueW(key.get(), win32Name->c_str()) == ERROR_SUCCESS;
}

std::vector<std::wstring> ListValueNames(std::wstring_view path) {
  return ListNames(path, NameKind::kValue);
}

std::vector<std::wstring> ListSubkeyNames(std::wstring_view path) {
  return ListNames(path, NameKind::kSubkey);
}

bool WalkKeyTree(std::wstring_view path,
                 const std::function<void(const std::wstring& keyPath,
                                          const std::vector<ListedValue>& values)>& visit) {
  std::optional<std::wstring> win32Path = ToWin32KeyPath(path);
  if (!win32Path) return false;
  UniqueHkey key = OpenKey(*win32Path, KEY_READ);
  if (!key) return false;
  Walk(key.get(), *win32Path, visit);
  return true;
}

std::wstring RootProblem() { return std::wstring(); }

std::wstring DescribeRoot() { return L"HKEY_LOCAL_MACHINE"; }

size_t MaxValueBytes() { return static_cast<size_t>(MAXDWORD); }

std::wstring EntryProblem(std::wstring_view, std::wstring_view name, bool isValue) {
  return NameProblem(name, isValue);
}

std::wstring NameProblem(std::wstring_view name, bool isValue) {
  size_t limit = isValue ? kMaxNameLength - 1 : 255;
  if (name.size() > limit) {
    return L"the name is " + std::to_wstring(name.size()) +
           L" characters long; the registry takes " + std::to_wstring(limit) + L" at most";
  }
  return std::wstring();
}

// Windows gives its own reasons; nothing more is known here.
std::wstring KeyProblem(std::wstring_view, bool) { return std::wstring(); }

}  // namespace zorvamx::platform
