// Why a key cannot be watched, in words a user can act on, for the tools
// that show it (the number is RegistryKey::ChangeRequestError's).
#pragma once

#include <string>

namespace zorvamx::platform {

// On Linux the inotify limit that refused the watch and the setting that
// raises it, else the system's text for the error; on Windows the system's
// text.
std::string DescribeChangeRequestError(int error);

}  // namespace zorvamx::platform
