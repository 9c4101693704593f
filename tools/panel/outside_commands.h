// The zorvamx-reg command lines that change, from a second terminal, what
// the panel shows: built from the library's own key paths and value names.
#pragma once

#include <string>

namespace zorvamx::panel {

struct OutsideCommands {
  std::string prefix;     // "export ZORVAMX_REGISTRY_ROOT=/absolute/root" when set, else empty
  std::string switchOff;  // ZorvaEnabled = 0
  std::string recordingStream;  // recording-stream bypass = 1 (empty without an endpoint key)
  std::string speakerMode;      // speaker-mode value = 0, i.e. bypassed
  std::string watchSettings;    // zorvamx-reg watch on the settings key
  std::string exportSettings;   // the settings key to a .reg file
  std::string importSettings;   // and back
};

// `regTool` is how to call zorvamx-reg (a full path, or a name on PATH);
// `saveFile` is an absolute path for the export and import commands.
OutsideCommands BuildOutsideCommands(const std::string& endpointId, const std::string& regTool,
                                     const std::string& saveFile);

// The registry root as a second shell must name it: $ZORVAMX_REGISTRY_ROOT
// made absolute, or empty when it is not set.
std::string AbsoluteRootFromEnvironment();

// "ZORVAMX_REGISTRY_ROOT=/root " when the root is set, else empty: what goes
// before a command so that it runs on the same root, pasted anywhere.
std::string RootAssignment();

// `text` as one word for a POSIX shell: in single quotes unless it needs none.
std::string ShellQuoted(const std::string& text);

}  // namespace zorvamx::panel
