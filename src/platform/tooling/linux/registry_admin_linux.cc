#include "platform/tooling/registry_admin.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/folder_lock_linux.h"
#include "platform/linux/folder_tree_linux.h"
#include "platform/tooling/linux/registry_admin_linux.h"
#include "platform/linux/key_path_linux.h"
#include "platform/linux/unique_fd_linux.h"
#include "platform/linux/value_file_linux.h"
#include "platform/linux/value_text_linux.h"
#include "platform/name_folding.h"
#include "platform/text_encoding.h"

namespace zorvamx::platform {

namespace {

using standin::EntryKind;
using standin::UniqueFd;

// Case-insensitive order, ties broken by spelling.
bool NameLess(std::string_view a, std::string_view b) {
  std::u16string x = FoldUtf8Name(a);
  std::u16string y = FoldUtf8Name(b);
  // "Run" and "run" fold to the same units, so their bytes decide and "Run" comes first. Without
  // the tie-break their order could vary from one listing to the next.
  if (x != y) return x < y;
  return a < b;
}

// Every subkey or value in the folder, sorted case-insensitively.
std::vector<standin::Entry> ListEntries(int dirFd, EntryKind kind) {
  std::vector<standin::Entry> entries;
  standin::ForEachEntry(dirFd, kind, [&](const standin::Entry& entry) {
    entries.push_back(entry);
    return true;
  });
  std::sort(entries.begin(), entries.end(), [](const standin::Entry& a, const standin::Entry& b) {
    return NameLess(a.name, b.name);
  });
  return entries;
}

// Folders are made readable by everyone, as the machine-wide registry is,
// whatever the creator's umask.
constexpr mode_t kKeyMode = 0755;

// Makes each prefix in turn: for "/a/b/c" these are "/a", "/a/b" and "/a/b/c". The search starts
// at index 1 so that a leading slash gives no empty prefix, and the round that finds no further
// slash takes the whole path. EEXIST says nothing about what is there, hence the final stat, which
// accepts a link to a folder.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), kKeyMode) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The key path of the folder `fileNames` below the key `top`.
std::wstring KeyPathBelow(std::wstring_view top, const std::vector<std::string>& fileNames) {
  std::wstring path(top);
  for (const std::string& fileName : fileNames) {
    path += L'\\';
    path += WideFromUtf8(standin::FileNameToName(fileName, /*isValue=*/false));
  }
  return path;
}

std::wstring InWords(int error) { return WideFromUtf8(std::strerror(error)); }

// Why the folder `fd` could not be emptied and removed by this user, or
// empty: a mount point, a folder that cannot be read or changed (read-only
// file system, no permission), a file that cannot be removed (immutable).
std::wstring RemovalProblem(int fd, std::vector<std::string>* subfolders) {
  struct statx st;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &st) != 0) return InWords(errno);
  if ((st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
      (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return L"it is a mount point";
  }
  std::wstring problem;
  bool empty = true;
  bool read = standin::ForEachFile(fd, [&](const std::string& child, bool isFolder) {
    empty = false;
    if (isFolder) {
      subfolders->push_back(child);
      return;
    }
    struct statx file;
    constexpr uint64_t kFixed = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if (problem.empty() && statx(fd, child.c_str(), AT_SYMLINK_NOFOLLOW, 0, &file) == 0 &&
        (file.stx_attributes & file.stx_attributes_mask & kFixed) != 0) {
      problem = L"its file " + WideFromUtf8(child) + L" is immutable or append-only";
    }
  });
  if (!read) return InWords(errno);
  if (!problem.empty()) return problem;
  if (!empty && faccessat(fd, "", W_OK | X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) {
    return InWords(errno);
  }
  return std::wstring();
}

// Removes the folder `fileName` in `parentFd` with everything in it, never
// following a symbolic link; what it removed goes to `deletion` when it
// stops half-way.
void RemoveTree(int parentFd, const std::string& fileName, std::wstring_view keyPath,
                TreeDeletion* deletion) {
  UniqueFd fd = standin::OpenSubfolder(parentFd, fileName);
  if (!fd) {
    deletion->deleted = errno == ENOENT;
    if (!deletion->deleted) deletion->problem = L"it cannot be opened: " + InWords(errno);
    return;
  }
  // Keys removed whole; keys whose values (all, or those named) went.
  std::vector<std::wstring> gone;
  std::vector<std::pair<std::wstring, std::vector<std::wstring>>> emptied;
  std::vector<std::string> at;  // where the walk is, below the top
  auto fail = [&](const std::wstring& what, int error) {
    if (deletion->problem.empty()) deletion->problem = what + L": " + InWords(error);
  };
  bool walked = standin::WalkFolders(
      std::move(fd),
      [&](int folder, const std::vector<std::string>& below) {
        at = below;
        std::vector<std::string> subfolders;
        std::vector<std::wstring> values;
        bool all = true;
        standin::ForEachFile(folder, [&](const std::string& child, bool isFolder) {
          if (isFolder) {
            subfolders.push_back(child);
          } else if (unlinkat(folder, child.c_str(), 0) == 0) {
            if (child[0] != '.')
              values.push_back(WideFromUtf8(standin::FileNameToName(child, true)));
          } else {
            all = false;
            fail(L"a file of " + KeyPathBelow(keyPath, below) + L" cannot be removed", errno);
          }
        });
        if (!values.empty()) {
          if (all) values.clear();  // all of them
          emptied.emplace_back(KeyPathBelow(keyPath, below), std::move(values));
        }
        return subfolders;
      },
      [&](int parent, const std::string& child) {
        std::vector<std::string> childPath = at;
        at.pop_back();
        std::wstring path = KeyPathBelow(keyPath, childPath);
        if (unlinkat(parent, child.c_str(), AT_REMOVEDIR) == 0) {
          gone.push_back(path);
        } else if (errno != ENOENT) {
          fail(L"the key " + path + L" cannot be removed", errno);
        }
      });
  if (walked && unlinkat(parentFd, fileName.c_str(), AT_REMOVEDIR) == 0) {
    deletion->deleted = true;
    return;
  }
  if (errno == ENOENT && walked) {
    deletion->deleted = true;
    return;
  }
  if (walked) fail(L"the key " + std::wstring(keyPath) + L" cannot be removed", errno);
  if (!walked) fail(L"the tree moved while it was deleted", EAGAIN);
  // A key removed whole stands for everything below it.
  auto below = [&](const std::wstring& path) {
    for (const std::wstring& key : gone) {
      if (path.size() > key.size() && path.compare(0, key.size(), key) == 0 &&
          path[key.size()] == L'\\') {
        return true;
      }
    }
    return false;
  };
  for (const std::wstring& key : gone) {
    if (!below(key)) deletion->removed.push_back(L"the key " + key + L" with everything below it");
  }
  for (const auto& [key, values] : emptied) {
    if (below(key) || std::find(gone.begin(), gone.end(), key) != gone.end()) {
      continue;
    }
    if (values.empty()) {
      deletion->removed.push_back(L"every value of " + key);
      continue;
    }
    std::wstring names;
    for (const std::wstring& name : values) names += (names.empty() ? L"'" : L", '") + name + L"'";
    deletion->removed.push_back(L"the values " + names + L" of " + key);
  }
}

UniqueFd OpenKeyFolder(std::wstring_view path, bool* missing = nullptr) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) return UniqueFd();
  std::string relative;
  return standin::OpenKeyFolder(standin::RegistryRootFolder(), names, &relative, missing);
}

// The list is empty both for a key without such entries and for one that cannot be opened.
std::vector<std::wstring> ListNames(std::wstring_view path, EntryKind kind) {
  UniqueFd fd = OpenKeyFolder(path);
  if (!fd) return {};
  std::vector<std::wstring> result;
  for (const standin::Entry& entry : ListEntries(fd.get(), kind)) {
    result.push_back(WideFromUtf8(entry.name));
  }
  return result;
}

std::vector<ListedValue> ReadValues(int fd) {
  std::vector<ListedValue> values;
  for (const standin::Entry& entry : ListEntries(fd, EntryKind::kValue)) {
    standin::StoredValue stored;
    standin::ReadResult read = standin::ReadValueFile(fd, entry.fileName, &stored);
    if (read == standin::ReadResult::kNoValue) continue;  // gone meanwhile
    ListedValue value{WideFromUtf8(entry.name), stored.type, std::move(stored.data)};
    value.readable = read == standin::ReadResult::kRead;
    // The name is kept so that a listing still shows the value, but whatever the failed read left
    // in `stored` is dropped: type 0, no data, not readable.
    if (!value.readable) value = ListedValue{value.name, 0, {}, false};
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace

// The root, made when missing: the private /tmp fallback mode 0700, any
// other with its parents; checked again once made.
std::string standin::MadeRoot() {
  standin::RootChoice choice = standin::ChooseRootFolder();
  if (choice.folder.empty()) return std::string();
  if (!choice.privateFallback) {
    return MakeFolders(choice.folder) ? standin::RegistryRootFolder() : std::string();
  }
  if (mkdir(choice.folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  return standin::RegistryRootFolder();
}

// Checks the whole tree of the key `keyPath` (the folder `fileName` in
// `parentFd`) before anything is removed; the first part that cannot be
// deleted, in words, or empty.
std::wstring standin::TreeProblem(int parentFd, const std::string& fileName,
                                  std::wstring_view keyPath, const std::string& folderPath) {
  if (faccessat(parentFd, "", W_OK | X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) {
    return L"the key above " + std::wstring(keyPath) + L" cannot be changed: " + InWords(errno);
  }
  UniqueFd fd = standin::OpenSubfolder(parentFd, fileName);
  if (!fd) return L"the key " + std::wstring(keyPath) + L" cannot be opened: " + InWords(errno);
  std::wstring problem;
  bool walked = standin::WalkFolders(
      std::move(fd),
      [&](int folder, const std::vector<std::string>& below) {
        std::vector<std::string> subfolders;
        if (!problem.empty()) return subfolders;
        std::wstring why = RemovalProblem(folder, &subfolders);
        if (why.empty()) return subfolders;
        std::string path = folderPath;
        for (const std::string& name : below) path += "/" + name;
        problem = L"the key " + KeyPathBelow(keyPath, below) + L" cannot be deleted: " + why +
                  L" (" + WideFromUtf8(path) + L")";
        subfolders.clear();
        return subfolders;
      },
      [](int, const std::string&) {});
  if (problem.empty() && !walked) problem = L"the tree moved while it was checked";
  return problem;
}

bool standin::CreateKeyFolders(std::wstring_view path,
                               const std::function<bool(const std::string&)>& beforeMaking) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) return false;
  std::string root = standin::MadeRoot();
  UniqueFd fd = standin::OpenRootFolder(root);
  if (!fd) return false;
  std::string relative;
  for (const std::string& name : names) {
    std::string fileName;
    bool made = false;
    if (!standin::FindEntry(fd.get(), name, EntryKind::kKey, &fileName)) {
      // Looked for again under the lock that every writer making a name
      // takes, so that no other makes it in another spelling meanwhile.
      standin::FolderLock lock(fd.get());
      if (!lock.Held()) {
        errno = lock.Error();
        return false;
      }
      if (!standin::FindEntry(fd.get(), name, EntryKind::kKey, &fileName)) {
        fileName = standin::NameToFileName(name, /*isValue=*/false);
        if (!beforeMaking(relative.empty() ? fileName : relative + "/" + fileName)) return false;
        made = mkdirat(fd.get(), fileName.c_str(), kKeyMode) == 0;
        if (!made && errno != EEXIST) return false;
      }
    }
    UniqueFd next = standin::OpenSubfolder(fd.get(), fileName);
    if (!next) return false;  // e.g. a value file or a link of that very name
    // Through the folder opened without following links: the name may
    // have been swapped for a link to something else since mkdirat.
    if (made) fchmod(next.get(), kKeyMode);
    fd = std::move(next);
    relative = relative.empty() ? fileName : relative + "/" + fileName;
  }
  return true;
}

bool CreateKey(std::wstring_view path) {
  return standin::CreateKeyFolders(path, [](const std::string&) { return true; });
}

bool DeleteKeyTree(std::wstring_view path) { return DeleteKeyTreeWhole(path).deleted; }

TreeDeletion DeleteKeyTreeWhole(std::wstring_view path) {
  TreeDeletion deletion;
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names) || names.empty()) {  // never the root
    deletion.problem = L"the path names no key below the root";
    return deletion;
  }
  std::string leaf = names.back();
  names.pop_back();
  std::string relative;
  bool missing = false;
  const std::string root = standin::RegistryRootFolder();
  UniqueFd parent = standin::OpenKeyFolder(root, names, &relative, &missing);
  std::string fileName;
  if (!parent || !standin::FindEntry(parent.get(), leaf, EntryKind::kKey, &fileName)) {
    deletion.deleted = !parent ? missing : true;
    return deletion;
  }
  std::string folder = root + (relative.empty() ? "" : "/" + relative) + "/" + fileName;
  // Its key path in stored spelling, as the messages name its parts.
  size_t slash = path.rfind(L'\\');
  std::wstring keyPath = L"HKEY_LOCAL_MACHINE\\";
  if (slash != std::wstring_view::npos) keyPath += path.substr(0, slash + 1);
  keyPath += WideFromUtf8(standin::FileNameToName(fileName, /*isValue=*/false));
  deletion.problem = standin::TreeProblem(parent.get(), fileName, keyPath, folder);
  if (!deletion.problem.empty()) return deletion;
  RemoveTree(parent.get(), fileName, keyPath, &deletion);
  return deletion;
}

bool DeleteValue(std::wstring_view path, std::wstring_view name) {
  std::string utf8;
  if (!standin::NameToUtf8(name, &utf8)) return false;
  UniqueFd fd = OpenKeyFolder(path);
  if (!fd) return false;
  // As every writer of the key does: a writer comparing before it writes
  // sees no deletion in between.
  standin::FolderLock lock(fd.get());
  if (!lock.Held()) {
    errno = lock.Error();
    return false;
  }
  std::string fileName;
  return standin::FindEntry(fd.get(), utf8, EntryKind::kValue, &fileName) &&
         unlinkat(fd.get(), fileName.c_str(), 0) == 0;
}

std::vector<std::wstring> ListValueNames(std::wstring_view path) {
  return ListNames(path, EntryKind::kValue);
}

std::vector<std::wstring> ListSubkeyNames(std::wstring_view path) {
  return ListNames(path, EntryKind::kKey);
}

bool WalkKeyTree(std::wstring_view path,
                 const std::function<void(const std::wstring& keyPath,
                                          const std::vector<ListedValue>& values)>& visit) {
  UniqueFd fd = OpenKeyFolder(path);
  if (!fd || faccessat(fd.get(), "", R_OK | X_OK, AT_EMPTY_PATH) != 0) return false;
  // The path of the key visited, kept from one key to the next: building it
  // anew each time would cost time in proportion to the depth.
  std::wstring keyPath(path);
  std::vector<size_t> ends = {keyPath.size()};  // its length at each depth
  return standin::WalkFolders(
      std::move(fd),
      [&](int folder, const std::vector<std::string>& below) {
        ends.resize(std::max<size_t>(below.size(), 1));  // back to the parent's ...
        keyPath.resize(ends.back());
        if (!below.empty()) {  // ... and one name more
          if (!keyPath.empty()) keyPath += L'\\';
          keyPath += WideFromUtf8(standin::FileNameToName(below.back(), /*isValue=*/false));
          ends.push_back(keyPath.size());
        }
        visit(keyPath, ReadValues(folder));
        std::vector<std::string> subfolders;
        for (const standin::Entry& entry : ListEntries(folder, EntryKind::kKey)) {
          subfolders.push_back(entry.fileName);
        }
        return subfolders;
      },
      [](int, const std::string&) {});
}

std::wstring RootProblem() { return WideFromUtf8(standin::ChooseRootFolder().problem); }

// The text may be a path or a problem; only RootProblem tells the two apart.
std::wstring DescribeRoot() {
  standin::RootChoice choice = standin::ChooseRootFolder();
  return WideFromUtf8(choice.folder.empty() ? choice.problem : choice.folder);
}

size_t MaxValueBytes() { return standin::kMaxValueBytes; }

}  // namespace zorvamx::platform
