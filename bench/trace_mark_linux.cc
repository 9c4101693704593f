#include <unistd.h>

#include "trace_mark.h"

namespace zorvamx::bench {

void EmitTraceMark(const std::string& label) {
  // Below a folder no one makes: one failing lookup, the path in the trace.
  std::string path = std::string("/nonexistent/") + kTraceMarkPrefix + label;
  (void)access(path.c_str(), F_OK);
}

}  // namespace zorvamx::bench
