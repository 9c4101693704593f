#include "platform/tooling/change_request_problem.h"

#include <cerrno>
#include <cstring>

#include "platform/text_encoding.h"

namespace zorvamx::platform {

// The stand-in tells the user's inotify instances used up as EUSERS (the
// process's own descriptor limit stays EMFILE), and the kernel refuses a
// watch past the user's watch limit with ENOSPC: neither system text says
// which limit stands in the way.
std::wstring ChangeRequestProblem(int error) {
  switch (error) {
    case EUSERS:
      return L"no inotify instance is left for this user (raise fs.inotify.max_user_instances)";
    case EMFILE:
      return L"this process has as many files open as it may (ulimit -n)";
    case ENOSPC:
      return L"no inotify watch is left for this user (raise fs.inotify.max_user_watches)";
    case ENFILE:
      return L"the system has as many files open as it may (fs.file-max)";
    default:
      return WideFromUtf8(std::strerror(error));
  }
}

}  // namespace zorvamx::platform
