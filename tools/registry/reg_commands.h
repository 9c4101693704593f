// The commands of zorvamx-reg. Each returns the process exit code and
// writes errors, prefixed "ERROR: ", to `err`.
#pragma once

#include <ostream>

#include "registry/reg_command_line.h"

namespace zorvamx::tools {

// Exit codes, as reg's: 0 done, 1 failed (the command line was wrong, the
// registry refused or lacks what was named, /f was needed); compare exits 0
// when the keys are alike and 2 when they differ.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitDifferent = 2;

int RunQuery(const RegCommand& command, std::ostream& out, std::ostream& err);
int RunAdd(const RegCommand& command, std::ostream& out, std::ostream& err);
int RunDelete(const RegCommand& command, std::ostream& out, std::ostream& err);
int RunCopy(const RegCommand& command, std::ostream& out, std::ostream& err);
int RunCompare(const RegCommand& command, std::ostream& out, std::ostream& err);
int RunExport(const RegCommand& command, std::ostream& out, std::ostream& err);
// Checks the whole file before it changes anything.
int RunImport(const RegCommand& command, std::ostream& out, std::ostream& err);
// Until SIGINT or SIGTERM (exit 0), or until the key can no longer be
// watched (exit 1).
int RunWatch(const RegCommand& command, std::ostream& out, std::ostream& err);

}  // namespace zorvamx::tools
