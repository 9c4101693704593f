// The environment variable that names the folder the Linux registry stand-in
// keeps HKEY_LOCAL_MACHINE in (how the root is chosen without it:
// platform/linux/key_path_linux.h). Nothing reads it on Windows.
#pragma once

namespace zorvamx::platform {

inline constexpr char kRegistryRootVariable[] = "ZORVAMX_REGISTRY_ROOT";

}  // namespace zorvamx::platform
