#include "platform/tooling/registry_admin.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/key_path_linux.h"
#include "platform/linux/value_file_linux.h"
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

size_t MaxValueBytes() { return standin::kMaxValueBytes; }

namespace {

std::wstring Wide(const std::string& utf8) { return WideFromUtf8(utf8); }

std::wstring KeyName(const std::vector<std::string>& names, size_t count) {
  std::string text = "HKEY_LOCAL_MACHINE";
  for (size_t i = 0; i < count; ++i) text += "\\" + names[i];
  return Wide(text);
}

std::string OwnerOf(const struct stat& st) {
  std::string owner = "uid " + std::to_string(st.st_uid);
  if (const struct passwd* user = getpwuid(st.st_uid)) owner = user->pw_name + (" (" + owner + ")");
  return owner;
}

// Why the folder `path` does not allow `mode` for this user, or empty.
std::wstring AccessProblem(const std::string& path, int mode, const std::wstring& what) {
  if (access(path.c_str(), mode) == 0) return std::wstring();
  int error = errno;
  struct stat st;
  std::string owner;
  if (stat(path.c_str(), &st) == 0 && st.st_uid != geteuid()) {
    owner = ", which belongs to " + OwnerOf(st);
  }
  return what + L" cannot be " + ((mode & W_OK) != 0 ? L"written" : L"read") + L": " +
         Wide(std::strerror(error)) + L" (" + Wide(path) + Wide(owner) + L")";
}

std::wstring TooLong(const std::string& file_name) {
  return std::to_wstring(file_name.size()) +
         L" bytes long as a file name (UTF-8, with '%', '/' and a leading '.' or '@' taking "
         L"three); the registry stand-in keeps names of at most " + std::to_wstring(NAME_MAX) +
         L" bytes";
}

}  // namespace

std::wstring EntryProblem(std::wstring_view parent_path, std::wstring_view name, bool is_value) {
  std::string utf8;
  if (!standin::NameToUtf8(name, &utf8)) {
    return L"the name holds a NUL or a character that is not valid Unicode";
  }
  std::string file_name = standin::NameToFileName(utf8, is_value);
  if (file_name.size() > NAME_MAX) return L"the name is " + TooLong(file_name);
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(parent_path, &names)) return std::wstring();
  std::string folder;
  FolderFd fd(standin::OpenKeyFolder(standin::RegistryRootFolder(), names, &folder));
  if (!fd.ok()) return std::wstring();
  // On disk a value and a subkey spelled alike would be one file name.
  struct stat st;
  if (fstatat(fd.get(), file_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::wstring();
  bool clash = is_value ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  if (!clash) return std::wstring();
  return KeyName(names, names.size()) + L" has a " + (is_value ? L"subkey" : L"value") +
         L" named '" + std::wstring(name) + L"'; the registry stand-in cannot keep a value and a "
         L"subkey of the same name (" + Wide(folder + "/" + file_name) + L")";
}

std::wstring KeyProblem(std::wstring_view path, bool for_writing) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) {
    return L"the key path holds an empty, '.' or '..' name, a NUL or text that is not Unicode";
  }
  std::string root = standin::RegistryRootFolder();
  std::wstring rootWhat = L"the registry root " + Wide(root);
  struct stat st;
  if (stat(root.c_str(), &st) != 0) {
    int error = errno;
    if (error != ENOENT) return rootWhat + L" cannot be reached: " + Wide(std::strerror(error));
    if (!for_writing) return rootWhat + L" does not exist yet (nothing has been added)";
    size_t slash = root.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : root.substr(0, slash);
    struct stat parentSt;
    if (stat(parent.c_str(), &parentSt) == 0 && !S_ISDIR(parentSt.st_mode)) {
      return rootWhat + L" cannot be made: " + Wide(parent) + L" is not a folder";
    }
    return std::wstring();
  }
  if (!S_ISDIR(st.st_mode)) {
    return rootWhat + L" is not a folder (set ZORVAMX_REGISTRY_ROOT to a folder)";
  }
  std::wstring problem = AccessProblem(root, R_OK | X_OK, rootWhat);
  if (problem.empty() && for_writing && names.empty()) {
    problem = AccessProblem(root, W_OK | X_OK, rootWhat);
  }
  if (!problem.empty()) return problem;
  std::string folder = root;
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<std::string> parent(names.begin(), names.begin() + static_cast<long>(i));
    FolderFd fd(standin::OpenKeyFolder(root, parent, &folder));
    if (!fd.ok()) return std::wstring();
    std::string file_name;
    if (standin::FindEntry(fd.get(), names[i], EntryKind::kKey, &file_name)) continue;
    std::wstring parentKey = KeyName(names, i);
    std::string wanted = standin::NameToFileName(names[i], false);
    if (wanted.size() > NAME_MAX) {
      return L"the key name '" + Wide(names[i]) + L"' in " + parentKey + L" is " + TooLong(wanted);
    }
    if (standin::FindEntry(fd.get(), names[i], EntryKind::kValue, &file_name)) {
      return parentKey + L" has a value named '" + Wide(names[i]) +
             L"', not a subkey; the registry stand-in cannot keep a value and a subkey of the "
             L"same name (" + Wide(folder + "/" + file_name) + L")";
    }
    if (!for_writing) return L"the key " + KeyName(names, i + 1) + L" does not exist";
    return AccessProblem(folder, W_OK | X_OK, i == 0 ? rootWhat : L"the key " + parentKey);
  }
  if (!standin::SplitKeyPath(path, &names)) return std::wstring();
  FolderFd fd(standin::OpenKeyFolder(root, names, &folder));
  if (!fd.ok()) return std::wstring();
  return AccessProblem(folder, for_writing ? (W_OK | X_OK) : (R_OK | X_OK),
                       L"the key " + KeyName(names, names.size()));
}

}  // namespace zorvamx::platform
