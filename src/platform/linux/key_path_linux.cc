#include "platform/linux/key_path_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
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
#include "platform/linux/writer_identity_linux.h"
#include "platform/name_folding.h"
#include "platform/registry_root_variable.h"

namespace zorvamx::platform::standin {

namespace {

// An unset variable and one set to nothing both come back empty, so the callers test for one case
// only.
std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool IsKind(int dirFd, const struct dirent* entry, EntryKind kind) {
  unsigned char type = entry->d_type;
  // Some file systems do not fill in d_type. The entry itself is then asked, not what a link
  // points to; one that has vanished meanwhile matches neither kind.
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

// Who may be trusted with the way to a root nobody named: the effective user
// and root. A step in the hands of anyone else could lead elsewhere.
bool TrustedOwner(uid_t owner) { return owner == geteuid() || owner == 0; }

// Why the way to `folder` is not this user's own, or empty when it is: a
// folder or link on it (links followed) that belongs to another user, or a
// folder that others may change (a sticky one, such as /tmp, is fine on the
// way: nobody else may move what is in it), or, with `linkAtEnd` false, a
// link as its last name. The part that is missing is made by the first key
// created, and checked again then.
std::string UntrustedStep(const std::string& folder, bool linkAtEnd) {
  std::vector<std::string> left;  // names still to walk, the next one last
  auto push = [&left](std::string_view path) {
    std::vector<std::string> names;
    for (size_t start = 0; start <= path.size();) {
      size_t slash = std::min(path.find('/', start), path.size());
      if (slash > start) names.emplace_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    left.insert(left.end(), names.rbegin(), names.rend());
  };
  push(folder);
  std::string at = "/";  // walked so far, links resolved
  struct stat st;        // of `at`
  if (lstat(at.c_str(), &st) != 0) return std::string();
  int links = 0;
  while (true) {
    const bool last = left.empty();
    if (S_ISLNK(st.st_mode)) return at + " is a link";  // only ever the last name
    if (!TrustedOwner(st.st_uid)) return at + " belongs to uid " + std::to_string(st.st_uid);
    if (!S_ISDIR(st.st_mode)) return last ? at + " is not a folder" : std::string();
    const bool sticky = (st.st_mode & S_ISVTX) != 0 && !last;
    if ((st.st_mode & 022) != 0 && !sticky) return at + " may be changed by others";
    if (last) return std::string();
    std::string name = std::move(left.back());
    left.pop_back();
    if (name == ".") continue;
    std::string next = at == "/" ? "/" + name : at + "/" + name;
    if (name == "..") next = at.substr(0, std::max<size_t>(at.rfind('/'), 1));
    struct stat nextSt;
    if (lstat(next.c_str(), &nextSt) != 0) return std::string();  // missing from here on
    if (S_ISLNK(nextSt.st_mode) && (linkAtEnd || !left.empty())) {
      if (!TrustedOwner(nextSt.st_uid)) {
        return next + " is a link that belongs to uid " + std::to_string(nextSt.st_uid);
      }
      std::string target(PATH_MAX, '\0');
      ssize_t length = readlink(next.c_str(), target.data(), target.size());
      if (length <= 0 || static_cast<size_t>(length) >= target.size() || ++links > 40) {
        return next + " is a link that cannot be followed";
      }
      target.resize(static_cast<size_t>(length));
      if (target[0] == '/') {
        at = "/";
        if (lstat(at.c_str(), &st) != 0) return std::string();
      }
      push(target);
      continue;
    }
    at = std::move(next);
    st = nextSt;
  }
}

// A root chosen for the user rather than by them: used only when the way to
// it is theirs alone.
RootChoice Checked(const std::string& folder, const char* variable, bool privateFallback) {
  std::string step = UntrustedStep(folder, /*linkAtEnd=*/!privateFallback);
  if (step.empty()) return RootChoice{folder, "", privateFallback};
  return RootChoice{"",
                    folder + " is not a folder of this user's that only they can change (" + step +
                        "); set ZORVAMX_REGISTRY_ROOT, or " + variable +
                        " to a folder of this user's",
                    privateFallback};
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
  if (!state.empty() && state[0] == '/') {
    return Checked(state + "/zorvamx/registry", "XDG_STATE_HOME", false);
  }
  std::string home = NonEmptyEnv("HOME");
  if (!home.empty() && home[0] == '/') {
    return Checked(home + "/.local/state/zorvamx/registry", "HOME", false);
  }
  // Shared ground: the folder itself must be no link.
  std::string temp = NonEmptyEnv("TMPDIR");
  if (temp.empty() || temp[0] != '/') temp = "/tmp";
  return Checked(temp + "/zorvamx-registry-" + std::to_string(getuid()), "HOME", true);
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
    // The value "@" becomes "%40" and so stays apart from the empty name's "@". "50%" becomes
    // "50%25", while "a.b" is kept, its dot not being first.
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
    // A "%" without two hex digits after it stands for itself, so "%4" decodes to "%4". Decoding
    // is not one to one: "a" and "%61" both give "a", which is why an Entry carries its file name
    // too.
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
  // Closed however the loop ends, an allocation failure included.
  FolderEntries dir = ReadFolderEntries(dirFd);
  if (dir == nullptr) return;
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
    if (!visit(entry)) break;
  }
}

bool FindEntry(int dirFd, std::string_view name, EntryKind kind, std::string* fileName) {
  bool isValue = kind == EntryKind::kValue;
  std::string exact = NameToFileName(name, isValue);
  if (ExactEntryExists(dirFd, exact, kind)) {
    *fileName = std::move(exact);
    return true;
  }
  // The scan compares decoded names, so it also finds an entry escaped in a way NameToFileName
  // would not choose.
  return FindFoldedEntry(dirFd, FoldUtf8Name(name), kind, fileName);
}

bool FindFoldedEntry(int dirFd, const std::u16string& folded, EntryKind kind,
                     std::string* fileName) {
  bool found = false;
  ForEachEntry(dirFd, kind, [&](const Entry& entry) {
    if (FoldUtf8Name(entry.name) != folded) return true;
    *fileName = entry.fileName;
    found = true;
    return false;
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

FolderEntries ReadFolderEntries(int dirFd) {
  UniqueFd copy(openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!copy) return FolderEntries(nullptr, closedir);
  FolderEntries dir(fdopendir(copy.get()), closedir);
  if (dir != nullptr) copy.release();
  return dir;
}

UniqueFd OpenFolderBelow(int dirFd, std::string_view relative) {
  if (relative.empty()) return UniqueFd(fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
  UniqueFd current;
  int from = dirFd;  // the first step starts at the caller's folder
  while (from >= 0 && !relative.empty()) {
    // As many whole names as fit in one step.
    size_t cut = relative.size();
    if (cut > kStepBytes) {
      // The cut falls on a separator, so no name is split. With 5000 bytes and the last fitting
      // "/" at 3000, this step takes 3000 bytes and 1999 remain after the "/".
      cut = relative.rfind('/', kStepBytes);
      if (cut == std::string_view::npos || cut == 0) return UniqueFd();  // one name too long
    }
    std::string step(relative.substr(0, cut));
    relative.remove_prefix(std::min(relative.size(), cut + 1));
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // O_NOFOLLOW guards the last name of a step only; RESOLVE_NO_SYMLINKS covers the names before
    // it.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // The call runs before reset closes the previous folder, so `from` is still open while it is
    // used. A failed step makes `from` negative, which ends the loop.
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
  // Any failure leads to the walk below, not just a name spelled otherwise. The walk opens with
  // openat, so it also works where the kernel has no openat2.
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
      // The subfolder may be deleted between being found and being opened, which counts as
      // missing; a refusal such as EACCES does not.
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
