#include "platform/module.h"

#include <windows.h>

namespace zorvamx::platform {

const void* ThisModuleBase() {
  HMODULE module = nullptr;
  // A module's handle is its base address.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModuleBase), &module);
  return module;
}

}  // namespace zorvamx::platform
