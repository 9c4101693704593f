/*
 * Asks dladdr which loaded module holds ThisModuleBase and returns its base, or null.
 */
#include "platform/module.h"

#include <dlfcn.h>

namespace zorvamx::platform {

const void* ThisModuleBase() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ThisModuleBase), &info) == 0) return nullptr;
  return info.dli_fbase;
}

}  // namespace zorvamx::platform
