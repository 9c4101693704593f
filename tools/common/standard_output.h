// The end of a tool's run: what it printed must have reached its standard
// output (a full disk or a closed pipe is a failure, not a success).
#pragma once

#include <ostream>
#include <string_view>

namespace zorvamx::tools {

// The version every tool prints for --version: the library's own.
inline constexpr char kToolsVersion[] = ZORVAMX_TOOLS_VERSION;

// Flushes `out`; when that or an earlier write failed, says so on `err`,
// followed by `done` (what the run did all the same, e.g. "; the change was
// made"), and returns 1, else returns `code`.
int FinishOutput(std::ostream& out, std::ostream& err, int code, std::string_view done = {});

}  // namespace zorvamx::tools
