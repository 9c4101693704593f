// Windows names the reason of a failed read itself; nothing to add here.
#include "platform/tooling/registry_admin.h"

namespace zorvamx::platform {

std::wstring ValueProblem(std::wstring_view, std::wstring_view) { return std::wstring(); }

}  // namespace zorvamx::platform
