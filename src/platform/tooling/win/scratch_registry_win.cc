#include "platform/tooling/scratch_registry.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/tooling/registry_admin.h"

namespace zorvamx::platform {

namespace {

// Windows has one registry for everyone, so the keys the library itself
// uses are cleared around every scratch area instead of being private to it.
constexpr wchar_t kLibraryVendorKey[] = L"SOFTWARE\\Halvorn";

std::wstring NextBase() {
  static std::atomic<unsigned> counter{0};
  return L"SOFTWARE\\ZorvamxTest-" + std::to_wstring(GetCurrentProcessId()) +
         L"-" + std::to_wstring(++counter);
}

}  // namespace

ScratchRegistry::ScratchRegistry() : base_(NextBase()) {
  DeleteKeyTree(kLibraryVendorKey);
  DeleteKeyTree(base_);  // left over by an earlier process with our id
  CreateKey(base_);
}

ScratchRegistry::~ScratchRegistry() {
  for (const std::wstring& path : tracked_) DeleteKeyTree(path);
  DeleteKeyTree(kLibraryVendorKey);
  DeleteKeyTree(base_);
}

bool ScratchRegistry::KeepsChangeBetweenRequests() {
  // Wine drops a change made between a signal and the next request; it is
  // recognised by the export only its ntdll has.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ||
         GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

}  // namespace zorvamx::platform
