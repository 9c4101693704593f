#include "common/standard_output.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace zorvamx::tools {

int FinishOutput(std::ostream& out, std::ostream& err, int code, std::string_view done) {
  errno = 0;
  out.flush();
  if (out) return code;
  int error = errno;
  err << "ERROR: could not write to standard output"
      << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << done << "\n";
  return code == 0 ? 1 : code;
}

}  // namespace zorvamx::tools
