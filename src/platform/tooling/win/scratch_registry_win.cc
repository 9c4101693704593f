#include "platform/tooling/scratch_registry.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/tooling/registry_admin.h"
#include "platform/tooling/win/vendor_key_win.h"

namespace zorvamx::platform {

namespace {

// Windows has one registry for everyone, so the vendor key the library
// itself uses is cleared around every scratch area instead of being private
// to it; what was there before is kept aside while scratch areas live and
// put back after the last one.
std::mutex vendorMutex;
int liveAreas = 0;  // under vendorMutex

std::wstring NextBase() {
  static std::atomic<unsigned> counter{0};
  return L"SOFTWARE\\ZorvamxTest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter);
}

}  // namespace

ScratchRegistry::ScratchRegistry() : base_(NextBase()) {
  {
    std::lock_guard<std::mutex> lock(vendorMutex);
    if (liveAreas++ == 0)
      vendor_key::SetAside();
    else
      DeleteKeyTree(vendor_key::kVendorKey);
  }
  DeleteKeyTree(base_);  // left over by an earlier process with our id
  CreateKey(base_);
}

ScratchRegistry::~ScratchRegistry() {
  for (const std::wstring& path : tracked_) DeleteKeyTree(path);
  DeleteKeyTree(base_);
  std::lock_guard<std::mutex> lock(vendorMutex);
  DeleteKeyTree(vendor_key::kVendorKey);
  if (--liveAreas == 0) vendor_key::PutBack();
}

bool ScratchRegistry::KeepsChangeBetweenRequests() {
  // Wine drops a change made between a signal and the next request; it is
  // recognised by the export only its ntdll has.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

}  // namespace zorvamx::platform
