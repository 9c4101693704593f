#include "platform/tooling/registry_admin.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/linux/key_path_linux.h"
#include "platform/text_encoding.h"

namespace zorvamx::platform {

namespace {

using standin::EntryKind;
using standin::FolderFd;

// Folders are made readable by everyone, as the machine-wide registry is,
// whatever the creator's umask.
constexpr mode_t kKeyMode = 0755;

bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), kKeyMode) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes the folder `name` in `parent_fd` with everything in it, never
// following a symbolic link.
bool RemoveTree(int parent_fd, const std::string& name) {
  int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  std::vector<std::string> folders;
  while (const struct dirent* entry = readdir(dir)) {
    std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    struct stat st;
    if (fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(child);
    } else {
      unlinkat(fd, child.c_str(), 0);
    }
  }
  for (const std::string& child : folders) RemoveTree(fd, child);
  closedir(dir);
  return unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

std::vector<std::wstring> ListNames(std::wstring_view path, EntryKind kind) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) return {};
  std::string folder;
  FolderFd fd(standin::OpenKeyFolder(standin::RegistryRootFolder(), names, &folder));
  if (!fd.ok()) return {};
  std::vector<std::wstring> result;
  for (const standin::Entry& entry : standin::ListEntries(fd.get(), kind)) {
    result.push_back(WideFromUtf8(entry.name));
  }
  return result;
}

}  // namespace

bool CreateKey(std::wstring_view path) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) return false;
  std::string root = standin::RegistryRootFolder();
  if (!MakeFolders(root)) return false;
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  for (const std::string& name : names) {
    std::string file_name;
    if (!standin::FindEntry(fd, name, EntryKind::kKey, &file_name)) {
      file_name = standin::NameToFileName(name, /*is_value=*/false);
      if (mkdirat(fd, file_name.c_str(), kKeyMode) == 0) {
        fchmodat(fd, file_name.c_str(), kKeyMode, 0);
      } else if (errno != EEXIST) {
        close(fd);
        return false;
      }
    }
    int next = openat(fd, file_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    if (next < 0) return false;  // e.g. a value file of that very name
    fd = next;
  }
  close(fd);
  return true;
}

bool DeleteKeyTree(std::wstring_view path) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names) || names.empty()) return false;  // never the root
  std::string leaf = names.back();
  names.pop_back();
  std::string folder;
  bool missing = false;
  FolderFd parent(standin::OpenKeyFolder(standin::RegistryRootFolder(), names, &folder, &missing));
  if (!parent.ok()) return missing;
  std::string file_name;
  if (!standin::FindEntry(parent.get(), leaf, EntryKind::kKey, &file_name)) return true;
  return RemoveTree(parent.get(), file_name);
}

bool DeleteValue(std::wstring_view path, std::wstring_view name) {
  std::vector<std::string> names;
  std::string utf8;
  if (!standin::SplitKeyPath(path, &names) || !standin::NameToUtf8(name, &utf8)) return false;
  std::string folder;
  FolderFd fd(standin::OpenKeyFolder(standin::RegistryRootFolder(), names, &folder));
  if (!fd.ok()) return false;
  std::string file_name;
  return standin::FindEntry(fd.get(), utf8, EntryKind::kValue, &file_name) &&
         unlinkat(fd.get(), file_name.c_str(), 0) == 0;
}

std::vector<std::wstring> ListValueNames(std::wstring_view path) {
  return ListNames(path, EntryKind::kValue);
}

std::vector<std::wstring> ListSubkeyNames(std::wstring_view path) {
  return ListNames(path, EntryKind::kKey);
}

std::wstring DescribeRoot() { return WideFromUtf8(standin::RegistryRootFolder()); }

}  // namespace zorvamx::platform
