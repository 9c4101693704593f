#include "platform/tooling/scratch_registry.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/tooling/registry_admin.h"

namespace zorvamx::platform {

namespace {

// Windows has one registry for everyone, so the keys the library itself
// uses are cleared around every scratch area instead of being private to it.
// What was there before (an installed enhancement's settings) is kept aside
// while scratch areas live and put back after the last one.
constexpr wchar_t kLibraryVendorKey[] = L"SOFTWARE\\Halvorn";
// Where the vendor key waits meanwhile. A run that died leaves it there, and
// the next run puts it back before anything else.
constexpr wchar_t kSavedVendorKey[] = L"SOFTWARE\\ZorvamxTest-SavedVendorKey";

std::mutex vendor_mutex;
int live_areas = 0;  // under vendor_mutex

std::wstring NextBase() {
  static std::atomic<unsigned> counter{0};
  return L"SOFTWARE\\ZorvamxTest-" + std::to_wstring(GetCurrentProcessId()) +
         L"-" + std::to_wstring(++counter);
}

bool KeyExists(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Copies the tree at `from`, values and subkeys, into a new key `to`.
bool CopyTree(const wchar_t* from, const wchar_t* to) {
  HKEY source = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, from, 0, KEY_READ, &source) != ERROR_SUCCESS)
    return false;
  HKEY target = nullptr;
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
[[noreturn]] void Refuse(const char* what) {
  std::fprintf(stderr, "zorvamx scratch registry: %s; HKLM\\%ls is left as it is\n", what,
               kSavedVendorKey);
  std::abort();
}

void PutBackSavedVendorKey() {
  if (!KeyExists(kSavedVendorKey)) return;
  DeleteKeyTree(kLibraryVendorKey);
  if (!CopyTree(kSavedVendorKey, kLibraryVendorKey)) Refuse("cannot put back the vendor key");
  DeleteKeyTree(kSavedVendorKey);
}

void SetVendorKeyAside() {
  PutBackSavedVendorKey();
  if (KeyExists(kLibraryVendorKey) && !CopyTree(kLibraryVendorKey, kSavedVendorKey))
    Refuse("cannot keep the existing vendor key aside");
  DeleteKeyTree(kLibraryVendorKey);
}

}  // namespace

ScratchRegistry::ScratchRegistry() : base_(NextBase()) {
  {
    std::lock_guard<std::mutex> lock(vendor_mutex);
    if (live_areas++ == 0)
      SetVendorKeyAside();
    else
      DeleteKeyTree(kLibraryVendorKey);
  }
  DeleteKeyTree(base_);  // left over by an earlier process with our id
  CreateKey(base_);
}

ScratchRegistry::~ScratchRegistry() {
  for (const std::wstring& path : tracked_) DeleteKeyTree(path);
  DeleteKeyTree(base_);
  std::lock_guard<std::mutex> lock(vendor_mutex);
  DeleteKeyTree(kLibraryVendorKey);
  if (--live_areas == 0) PutBackSavedVendorKey();
}

bool ScratchRegistry::KeepsChangeBetweenRequests() {
  // Wine drops a change made between a signal and the next request; it is
  // recognised by the export only its ntdll has.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ||
         GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

}  // namespace zorvamx::platform
