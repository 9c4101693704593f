#include "platform/tooling/key_folder.h"

#include <string>
#include <vector>

#include "platform/linux/key_path_linux.h"

namespace zorvamx::platform {

std::string KeyFolder(std::wstring_view path) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) return std::string();
  const std::string root = standin::RegistryRootFolder();
  if (root.empty()) return std::string();
  std::string relative;
  if (!standin::OpenKeyFolder(root, names, &relative)) return std::string();
  return relative.empty() ? root : root + "/" + relative;
}

std::string ValueFileName(std::wstring_view name) {
  std::string utf8;
  if (!standin::NameToUtf8(name, &utf8)) return std::string();
  return standin::NameToFileName(utf8, /*isValue=*/true);
}

}  // namespace zorvamx::platform
