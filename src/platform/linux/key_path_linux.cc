#include "platform/linux/key_path_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/hex_digit.h"
#include "platform/key_path_components.h"
#include "platform/linux/value_file_linux.h"
#include "platform/name_folding.h"
#include "platform/registry_root_variable.h"

namespace zorvamx::platform::standin {

namespace {

std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool IsKind(int dirFd, const struct dirent* entry, EntryKind kind) {
  unsigned char type = entry->d_type;
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  return kind == EntryKind::kKey ? type == DT_DIR : type == DT_REG;
}

bool ExactEntryExists(int dirFd, const std::string& fileName, EntryKind kind) {
  struct stat st;
  if (fstatat(dirFd, fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return kind == EntryKind::kKey ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// The /tmp fallback is shared ground: use it only when it is the user's own
// folder and nobody else may change it.
RootChoice CheckedFallback(const std::string& folder) {
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) {
    return RootChoice{folder, "", true};  // made private by the first key created
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 022) != 0) {
    return RootChoice{"",
                      folder +
                          " is not a folder of this user's that only they can change; "
                          "set ZORVAMX_REGISTRY_ROOT or HOME",
                      true};
  }
  return RootChoice{folder, "", true};
}

// openat2 takes a path of at most PATH_MAX bytes; longer ones go in steps.
constexpr size_t kStepBytes = 3072;

}  // namespace

RootChoice ChooseRootFolder() {
  std::string root = NonEmptyEnv(kRegistryRootVariable);
  if (!root.empty()) {
    if (root[0] == '/') return RootChoice{root, "", false};
    return RootChoice{
        "", std::string(kRegistryRootVariable) + " must be an absolute path, not '" + root + "'",
        false};
  }
  std::string state = NonEmptyEnv("XDG_STATE_HOME");
  if (!state.empty() && state[0] == '/') return RootChoice{state + "/zorvamx/registry", "", false};
  std::string home = NonEmptyEnv("HOME");
  if (!home.empty() && home[0] == '/') {
    return RootChoice{home + "/.local/state/zorvamx/registry", "", false};
  }
  std::string temp = NonEmptyEnv("TMPDIR");
  if (temp.empty() || temp[0] != '/') temp = "/tmp";
  return CheckedFallback(temp + "/zorvamx-registry-" + std::to_string(getuid()));
}

std::string RegistryRootFolder() { return ChooseRootFolder().folder; }

bool NameToUtf8(std::wstring_view name, std::string* utf8) {
  // A NUL would end the name early in the file system's calls.
  if (name.find(L'\0') != std::wstring_view::npos) return false;
  return WideToUtf8(name, utf8);
}

bool SplitKeyPath(std::wstring_view path, std::vector<std::string>* names) {
  names->clear();
  return ForEachKeyPathComponent(path, [names](std::wstring_view component) {
    std::string name;
    if (!NameToUtf8(component, &name)) return false;
    names->push_back(std::move(name));
    return true;
  });
}

std::string NameToFileName(std::string_view name, bool isValue) {
  if (isValue && name.empty()) return "@";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool escape = c == '%' || c == '/' || (i == 0 && (c == '.' || c == '@'));
    if (escape) {
      out.push_back('%');
      out.push_back(kUpperHexDigits[static_cast<unsigned char>(c) >> 4]);
      out.push_back(kUpperHexDigits[static_cast<unsigned char>(c) & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string FileNameToName(std::string_view fileName, bool isValue) {
  if (isValue && fileName == "@") return std::string();
  std::string out;
  for (size_t i = 0; i < fileName.size(); ++i) {
    if (fileName[i] == '%' && i + 2 < fileName.size()) {
      int high = HexDigit(fileName[i + 1]);
      int low = HexDigit(fileName[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(fileName[i]);
  }
  return out;
}

void ForEachEntry(int dirFd, EntryKind kind, const std::function<bool(const Entry&)>& visit) {
  // fdopendir takes ownership of its descriptor, so give it one of its own.
  UniqueFd copy(openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!copy) return;
  // Closed however the loop ends, an allocation failure included.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(copy.get()), closedir);
  if (dir == nullptr) return;
  copy.release();
  Entry entry;
  while (const struct dirent* found = readdir(dir.get())) {
    if (found->d_name[0] == '.') {  // ".", ".." and temporary files
      if (found->d_type == DT_REG || found->d_type == DT_UNKNOWN) {
        RemoveStaleTemporaryFile(dirFd, found->d_name);
      }
      continue;
    }
    if (!IsKind(dirFd, found, kind)) continue;
    entry.fileName = found->d_name;
    entry.name = FileNameToName(entry.fileName, kind == EntryKind::kValue);
    if (visit(entry)) break;
  }
}

bool FindEntry(int dirFd, std::string_view name, EntryKind kind, std::string* fileName) {
  bool isValue = kind == EntryKind::kValue;
  std::string exact = NameToFileName(name, isValue);
  if (ExactEntryExists(dirFd, exact, kind)) {
    *fileName = std::move(exact);
    return true;
  }
  return FindFoldedEntry(dirFd, FoldUtf8Name(name), kind, fileName);
}

bool FindFoldedEntry(int dirFd, const std::u16string& folded, EntryKind kind,
                     std::string* fileName) {
  bool found = false;
  ForEachEntry(dirFd, kind, [&](const Entry& entry) {
    if (FoldUtf8Name(entry.name) != folded) return false;
    *fileName = entry.fileName;
    found = true;
    return true;
  });
  return found;
}

UniqueFd OpenRootFolder(const std::string& root) {
  if (root.empty()) return UniqueFd();
  return UniqueFd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd OpenSubfolder(int dirFd, const std::string& fileName) {
  return UniqueFd(openat(dirFd, fileName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

UniqueFd OpenFolderBelow(int dirFd, std::string_view relative) {
  if (relative.empty()) return UniqueFd(fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
  UniqueFd current;
  int from = dirFd;  // the first step starts at the caller's folder
  while (from >= 0 && !relative.empty()) {
    // As many whole names as fit in one step.
    size_t cut = relative.size();
    if (cut > kStepBytes) {
      cut = relative.rfind('/', kStepBytes);
      if (cut == std::string_view::npos || cut == 0) return UniqueFd();  // one name too long
    }
    std::string step(relative.substr(0, cut));
    relative.remove_prefix(std::min(relative.size(), cut + 1));
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    current.reset(static_cast<int>(syscall(SYS_openat2, from, step.c_str(), &how, sizeof how)));
    from = current.get();
  }
  return current;
}

UniqueFd OpenKeyFolder(const std::string& root, const std::vector<std::string>& names,
                       std::string* relative, bool* missing) {
  if (missing != nullptr) *missing = false;
  UniqueFd fd = OpenRootFolder(root);
  if (!fd) {
    if (missing != nullptr) *missing = errno == ENOENT;
    return fd;
  }
  // The whole path in one call when every name is spelled as stored, which
  // is the usual case.
  std::string exact;
  for (const std::string& name : names) {
    if (!exact.empty()) exact += '/';
    exact += NameToFileName(name, /*isValue=*/false);
  }
  if (UniqueFd opened = OpenFolderBelow(fd.get(), exact)) {
    *relative = std::move(exact);
    return opened;
  }
  // Otherwise name by name, matching each case-insensitively.
  std::string path;
  for (const std::string& name : names) {
    std::string fileName;
    if (!FindEntry(fd.get(), name, EntryKind::kKey, &fileName)) {
      if (missing != nullptr) *missing = true;
      return UniqueFd();
    }
    fd = OpenSubfolder(fd.get(), fileName);
    if (!fd) {
      if (missing != nullptr) *missing = errno == ENOENT;
      return fd;
    }
    if (!path.empty()) path += '/';
    path += fileName;
  }
  *relative = std::move(path);
  return fd;
}

}  // namespace zorvamx::platform::standin
