#include "platform/tooling/change_request_error.h"

#include <cerrno>
#include <cstring>

namespace zorvamx::platform {

// The stand-in tells the user's instance limit as EUSERS (the process's
// own descriptor limit stays EMFILE), and the kernel refuses a watch past
// the user's watch limit with ENOSPC: neither system text says which limit.
std::string DescribeChangeRequestError(int error) {
  switch (error) {
    case EUSERS:
      return "the user's inotify instances are all in use "
             "(raise fs.inotify.max_user_instances)";
    case ENOSPC:
      return "the user's inotify watches are all in use (raise fs.inotify.max_user_watches)";
    default:
      return std::strerror(error);
  }
}

}  // namespace zorvamx::platform
