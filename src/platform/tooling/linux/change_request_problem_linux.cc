#include "platform/tooling/change_request_problem.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/unique_fd_linux.h"
#include "platform/text_encoding.h"

namespace zorvamx::platform {

std::wstring ChangeRequestProblem(int error) {
  switch (error) {
    case EMFILE: {
      // inotify_init1 gives EMFILE for the user's last inotify instance and
      // for the process's last descriptor alike: a descriptor made now
      // tells the two apart.
      standin::UniqueFd probe(eventfd(0, EFD_CLOEXEC));
      if (!probe) return L"this process has as many files open as it may (ulimit -n)";
      return L"no inotify instance is left for this user (raise fs.inotify.max_user_instances)";
    }
    case ENOSPC:
      return L"no inotify watch is left for this user (raise fs.inotify.max_user_watches)";
    case ENFILE:
      return L"the system has as many files open as it may (fs.file-max)";
    default:
      return WideFromUtf8(std::strerror(error));
  }
}

}  // namespace zorvamx::platform
