// The commands of zorvamx-reg. Each returns the process exit code and
// writes errors, prefixed "ERROR: ", to `err`.
#pragma once

#include <ostream>

#include "registry/reg_command_line.h"

namespace zorvamx::tools {

// Exit codes: 0 done, 1 the registry refused or lacks what was named (or /f
// was needed), 2 the command line was wrong.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunQuery(const RegCommand& command, std::ostream& out, std::ostream& err);
int RunAdd(const RegCommand& command, std::ostream& out, std::ostream& err);
int RunDelete(const RegCommand& command, std::ostream& out, std::ostream& err);
int RunExport(const RegCommand& command, std::ostream& out, std::ostream& err);
// Checks the whole file before it changes anything.
int RunImport(const RegCommand& command, std::ostream& out, std::ostream& err);
// Until SIGINT or SIGTERM (exit 0), or until the key can no longer be
// watched (exit 1).
int RunWatch(const RegCommand& command, std::ostream& out, std::ostream& err);

}  // namespace zorvamx::tools
