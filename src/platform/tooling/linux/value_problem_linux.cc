// Why a value file of the stand-in cannot be read, for tools to print: a
// file the user may not read is no damaged value.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/key_path_linux.h"
#include "platform/linux/unique_fd_linux.h"
#include "platform/text_encoding.h"
#include "platform/tooling/registry_admin.h"

namespace zorvamx::platform {

std::wstring ValueProblem(std::wstring_view path, std::wstring_view name) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) return std::wstring();
  std::string relative;
  standin::UniqueFd folder =
      standin::OpenKeyFolder(standin::RegistryRootFolder(), names, &relative, nullptr);
  std::string fileName;
  if (!folder || !standin::FindEntry(folder.get(), Utf8FromWide(name), standin::EntryKind::kValue,
                                     &fileName)) {
    return std::wstring();
  }
  // As the stand-in opens it to read it.
  standin::UniqueFd file(openat(folder.get(), fileName.c_str(),
                                O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (file) return std::wstring();
  if (errno == EACCES || errno == EPERM) return L"permission denied";
  return errno == ENOENT || errno == ELOOP ? std::wstring() : WideFromUtf8(std::strerror(errno));
}

}  // namespace zorvamx::platform
