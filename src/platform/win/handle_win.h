// Owned kernel handles and registry keys, each closed once when its owner
// goes away.
#pragma once

#include <windows.h>

#include "platform/unique_any.h"

namespace zorvamx::platform {

using UniqueHandle = UniqueAny<HANDLE, nullptr, ::CloseHandle>;
using UniqueHkey = UniqueAny<HKEY, nullptr, ::RegCloseKey>;

}  // namespace zorvamx::platform
