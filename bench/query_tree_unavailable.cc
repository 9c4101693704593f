// Builds without zorvamx-reg's commands (tools/ is not built, or this is the
// Windows build, which has the system's own reg command).
#include <cstdio>

#include "benchmarks.h"

namespace zorvamx::bench {

void RunQueryTree(const Options&) {
  std::printf("query_tree not in this build: it runs zorvamx-reg's query command (tools/)\n");
}

void RunRegFile(const Options&) {
  std::printf("reg_file   not in this build: it runs zorvamx-reg's .reg parser (tools/)\n");
}

void RunImport(const Options&) {
  std::printf("import not in this build: it runs zorvamx-reg's import command (tools/)\n");
}

}  // namespace zorvamx::bench
