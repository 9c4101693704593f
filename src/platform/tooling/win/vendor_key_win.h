// The vendor key below HKEY_LOCAL_MACHINE, which tests clear: an installed
// enhancement's settings there are kept aside while tests run and put back
// after them. A run that died leaves them aside, and the next run puts them
// back before anything else. Header-only, on the registry API alone, so that
// the DLL's own host tests can use it too.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace zorvamx::platform::vendor_key {

inline constexpr wchar_t kVendorKey[] = L"SOFTWARE\\Halvorn";
inline constexpr wchar_t kSavedVendorKey[] = L"SOFTWARE\\ZorvamxTest-SavedVendorKey";

inline bool Exists(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Copies the tree at `from`, values and subkeys, into a new key `to`.
inline bool CopyTree(const wchar_t* from, const wchar_t* to) {
  HKEY source = nullptr, target = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, from, 0, KEY_READ, &source) != ERROR_SUCCESS) return false;
  LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &target, nullptr);
  if (result == ERROR_SUCCESS) {
    result = RegCopyTreeW(source, nullptr, target);
    RegCloseKey(target);
  }
  RegCloseKey(source);
  return result == ERROR_SUCCESS;
}

// Never goes on without the copy being safe: a test run must not be the
// reason a machine loses its settings.
[[noreturn]] inline void Refuse(const char* what) {
  std::fprintf(stderr, "zorvamx tests: %s; HKLM\\%ls and HKLM\\%ls are left as they are\n", what,
               kVendorKey, kSavedVendorKey);
  std::abort();
}

inline void PutBack() {
  if (!Exists(kSavedVendorKey)) return;
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
  if (!CopyTree(kSavedVendorKey, kVendorKey)) Refuse("cannot put the vendor key back");
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSavedVendorKey);
}

// Leaves the vendor key absent, what was there kept aside.
inline void SetAside() {
  PutBack();
  if (Exists(kVendorKey) && !CopyTree(kVendorKey, kSavedVendorKey))
    Refuse("cannot keep the existing vendor key aside");
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
}

}  // namespace zorvamx::platform::vendor_key
