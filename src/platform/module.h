// The module (DLL, shared library or executable) that holds this code.
#pragma once

namespace zorvamx::platform {

// The address it is loaded at: on Windows the image base, from which
// image-relative addresses (RVAs) count.
const void* ThisModuleBase();

}  // namespace zorvamx::platform
