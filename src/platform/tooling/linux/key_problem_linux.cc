// Why the stand-in would refuse a key or a name, in words for tools to
// print: a name too long for a file name, a value and a subkey spelled
// alike, a root or key folder this user may not use, a key's lock that
// cannot be taken.
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/folder_lock_linux.h"
#include "platform/linux/key_path_linux.h"
#include "platform/linux/unique_fd_linux.h"
#include "platform/text_encoding.h"
#include "platform/tooling/registry_admin.h"

namespace zorvamx::platform {

namespace {

using standin::EntryKind;
using standin::UniqueFd;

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

// The folder of the key `names` below `root`, and in `folder` its path for
// messages.
UniqueFd OpenFolderNamed(const std::string& root, const std::vector<std::string>& names,
                         std::string* folder) {
  std::string relative;
  UniqueFd fd = standin::OpenKeyFolder(root, names, &relative);
  if (fd) *folder = relative.empty() ? root : root + "/" + relative;
  return fd;
}

std::wstring TooLong(const std::string& fileName) {
  return std::to_wstring(fileName.size()) +
         L" bytes long as a file name (UTF-8, with '%', '/' and a leading '.' or '@' taking "
         L"three); the registry stand-in keeps names of at most " +
         std::to_wstring(NAME_MAX) + L" bytes";
}

}  // namespace

std::wstring NameProblem(std::wstring_view name, bool isValue) {
  std::string utf8;
  if (!standin::NameToUtf8(name, &utf8)) {
    return L"the name holds a NUL or a character that is not valid Unicode";
  }
  std::string fileName = standin::NameToFileName(utf8, isValue);
  if (fileName.size() > NAME_MAX) return L"the name is " + TooLong(fileName);
  return std::wstring();
}

std::wstring EntryProblem(std::wstring_view parentPath, std::wstring_view name, bool isValue) {
  std::wstring problem = NameProblem(name, isValue);
  if (!problem.empty()) return problem;
  std::string utf8;
  standin::NameToUtf8(name, &utf8);
  std::string fileName = standin::NameToFileName(utf8, isValue);
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(parentPath, &names)) return std::wstring();
  std::string folder;
  UniqueFd fd = OpenFolderNamed(standin::RegistryRootFolder(), names, &folder);
  if (!fd) return std::wstring();
  // On disk a value and a subkey spelled alike would be one file name.
  struct stat st;
  if (fstatat(fd.get(), fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::wstring();
  bool clash = isValue ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  if (!clash) return std::wstring();
  return KeyName(names, names.size()) + L" has a " + (isValue ? L"subkey" : L"value") +
         L" named '" + std::wstring(name) +
         L"'; the registry stand-in cannot keep a value and a "
         L"subkey of the same name (" +
         Wide(folder + "/" + fileName) + L")";
}

std::wstring KeyProblem(std::wstring_view path, bool forWriting) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) {
    return L"the key path holds an empty, '.' or '..' name, a NUL or text that is not Unicode";
  }
  standin::RootChoice choice = standin::ChooseRootFolder();
  if (!choice.problem.empty()) return Wide(choice.problem);
  const std::string& root = choice.folder;
  std::wstring rootWhat = L"the registry root " + Wide(root);
  struct stat st;
  if (stat(root.c_str(), &st) != 0) {
    int error = errno;
    if (error != ENOENT) return rootWhat + L" cannot be reached: " + Wide(std::strerror(error));
    if (!forWriting) return rootWhat + L" does not exist yet (nothing has been added)";
    size_t slash = root.find_last_of('/');
    std::string parent = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : root.substr(0, slash);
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
  if (problem.empty() && forWriting && names.empty()) {
    problem = AccessProblem(root, W_OK | X_OK, rootWhat);
  }
  if (!problem.empty()) return problem;
  std::string folder = root;
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<std::string> parent(names.begin(), names.begin() + static_cast<long>(i));
    UniqueFd fd = OpenFolderNamed(root, parent, &folder);
    if (!fd) return std::wstring();
    std::string fileName;
    if (standin::FindEntry(fd.get(), names[i], EntryKind::kKey, &fileName)) continue;
    std::wstring parentKey = KeyName(names, i);
    std::string wanted = standin::NameToFileName(names[i], false);
    if (wanted.size() > NAME_MAX) {
      return L"the key name '" + Wide(names[i]) + L"' in " + parentKey + L" is " + TooLong(wanted);
    }
    if (standin::FindEntry(fd.get(), names[i], EntryKind::kValue, &fileName)) {
      return parentKey + L" has a value named '" + Wide(names[i]) +
             L"', not a subkey; the registry stand-in cannot keep a value and a subkey of the "
             L"same name (" +
             Wide(folder + "/" + fileName) + L")";
    }
    if (!forWriting) return L"the key " + KeyName(names, i + 1) + L" does not exist";
    return AccessProblem(folder, W_OK | X_OK, i == 0 ? rootWhat : L"the key " + parentKey);
  }
  if (!standin::SplitKeyPath(path, &names)) return std::wstring();
  UniqueFd fd = OpenFolderNamed(root, names, &folder);
  if (!fd) return std::wstring();
  return AccessProblem(folder, forWriting ? (W_OK | X_OK) : (R_OK | X_OK),
                       L"the key " + KeyName(names, names.size()));
}

std::wstring KeyLockProblem(std::wstring_view path) {
  std::vector<std::string> names;
  std::string folder;
  if (!standin::SplitKeyPath(path, &names)) return std::wstring();
  UniqueFd fd = OpenFolderNamed(standin::RegistryRootFolder(), names, &folder);
  if (!fd) return std::wstring();
  std::string problem = standin::LockProblem(fd.get(), folder);
  if (problem.empty()) return std::wstring();
  return L"the key " + KeyName(names, names.size()) + L" cannot be written: " + Wide(problem);
}

}  // namespace zorvamx::platform
