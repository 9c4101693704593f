// The zorvamx-reg command lines that change, from a second terminal, what
// the panel shows: built from the library's own key paths and value names.
#pragma once

#include <string>

namespace zorvamx::panel {

struct OutsideCommands {
  std::string prefix;          // "export ZORVAMX_REGISTRY_ROOT=..." when set, else empty
  std::string switchOff;       // ZorvaEnabled = 0
  std::string recordingStream; // recording-stream bypass = 1 (empty without an endpoint key)
  std::string speakerMode;     // speaker-mode value = 0, i.e. bypassed
  std::string watchSettings;   // zorvamx-reg watch on the settings key
};

// `regTool` is how to call zorvamx-reg (a name on PATH or a full path).
OutsideCommands BuildOutsideCommands(const std::string& endpointId, const std::string& regTool);

// `text` as one word for a POSIX shell: in single quotes unless it needs none.
std::string ShellQuoted(const std::string& text);

}  // namespace zorvamx::panel
