#include "platform/linux/key_path_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zorvamx::platform::standin {

namespace {

std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsKind(int dir_fd, const struct dirent* entry, EntryKind kind) {
  unsigned char type = entry->d_type;
  if (type == DT_UNKNOWN) {
    struct stat st;
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  return kind == EntryKind::kKey ? type == DT_DIR : type == DT_REG;
}

bool ExactEntryExists(int dir_fd, const std::string& file_name, EntryKind kind) {
  struct stat st;
  if (fstatat(dir_fd, file_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return kind == EntryKind::kKey ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// Calls `visit(name, file_name)` for every entry of `kind` until it returns
// true.
template <typename Visit>
void ForEachEntry(int dir_fd, EntryKind kind, Visit visit) {
  // fdopendir takes ownership of its descriptor, so give it a copy.
  int copy = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return;
  // Closed however the loop ends, an allocation failure included.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(copy), closedir);
  if (dir == nullptr) {
    close(copy);
    return;
  }
  while (const struct dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;  // ".", ".." and temporary files
    if (!IsKind(dir_fd, entry, kind)) continue;
    std::string file_name(entry->d_name);
    if (visit(FileNameToName(file_name, kind == EntryKind::kValue), file_name)) break;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string RegistryRootFolder() {
  std::string root = NonEmptyEnv("ZORVAMX_REGISTRY_ROOT");
  if (!root.empty()) return root;
  std::string state = NonEmptyEnv("XDG_STATE_HOME");
  if (!state.empty() && state[0] == '/') return state + "/zorvamx/registry";
  std::string home = NonEmptyEnv("HOME");
  if (!home.empty()) return home + "/.local/state/zorvamx/registry";
  return "/tmp/zorvamx-registry-" + std::to_string(getuid());
}

bool NameToUtf8(std::wstring_view name, std::string* utf8) {
  // A NUL would end the name early in the file system's calls.
  if (name.find(L'\0') != std::wstring_view::npos) return false;
  return WideToUtf8(name, utf8);
}

bool SplitKeyPath(std::wstring_view path, std::vector<std::string>* names) {
  names->clear();
  if (path.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = path.find(L'\\', start);
    std::wstring_view component =
        path.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
    if (component.empty() || component == L"." || component == L"..") return false;
    std::string name;
    if (!NameToUtf8(component, &name)) return false;
    names->push_back(std::move(name));
    if (end == std::wstring_view::npos) return true;
    start = end + 1;
  }
}

std::string NameToFileName(std::string_view name, bool is_value) {
  if (is_value && name.empty()) return "@";
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool escape = c == '%' || c == '/' || (i == 0 && (c == '.' || c == '@'));
    if (escape) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out.push_back('%');
      out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
      out.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string FileNameToName(std::string_view file_name, bool is_value) {
  if (is_value && file_name == "@") return std::string();
  std::string out;
  for (size_t i = 0; i < file_name.size(); ++i) {
    if (file_name[i] == '%' && i + 2 < file_name.size()) {
      int high = HexDigit(file_name[i + 1]);
      int low = HexDigit(file_name[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(file_name[i]);
  }
  return out;
}

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool NameLess(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
    unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool FindEntry(int dir_fd, std::string_view name, EntryKind kind, std::string* file_name) {
  bool is_value = kind == EntryKind::kValue;
  std::string exact = NameToFileName(name, is_value);
  if (ExactEntryExists(dir_fd, exact, kind)) {
    *file_name = std::move(exact);
    return true;
  }
  bool found = false;
  ForEachEntry(dir_fd, kind, [&](const std::string& entry_name, const std::string& entry_file) {
    if (!NamesEqual(entry_name, name)) return false;
    *file_name = entry_file;
    found = true;
    return true;
  });
  return found;
}

std::vector<Entry> ListEntries(int dir_fd, EntryKind kind) {
  std::vector<Entry> entries;
  ForEachEntry(dir_fd, kind, [&](const std::string& name, const std::string& file_name) {
    entries.push_back(Entry{name, file_name});
    return false;
  });
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
  return entries;
}

int OpenFolder(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

FolderFd::~FolderFd() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// The whole path in one call when every name is spelled as stored, which is
// the usual case. Like the walk below, it follows no link below the root.
int OpenExactKeyFolder(const std::string& root, const std::vector<std::string>& names,
                       std::string* folder) {
  std::string relative;
  for (const std::string& name : names) {
    if (!relative.empty()) relative += '/';
    relative += NameToFileName(name, /*is_value=*/false);
  }
  if (relative.empty()) return -1;
  int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return -1;
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how));
  close(root_fd);
  if (fd >= 0) *folder = root + '/' + relative;
  return fd;
}

}  // namespace

int OpenKeyFolder(const std::string& root, const std::vector<std::string>& names,
                  std::string* folder, bool* missing) {
  if (missing != nullptr) *missing = false;
  int exact = OpenExactKeyFolder(root, names, folder);
  if (exact >= 0) return exact;
  // The root itself may be reached through links (a home folder often is);
  // nothing below it may.
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (missing != nullptr) *missing = errno == ENOENT;
    return -1;
  }
  std::string path = root;
  for (const std::string& name : names) {
    std::string file_name;
    if (!FindEntry(fd, name, EntryKind::kKey, &file_name)) {
      if (missing != nullptr) *missing = true;
      close(fd);
      return -1;
    }
    int next = openat(fd, file_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    if (next < 0) {
      if (missing != nullptr) *missing = errno == ENOENT;
      return -1;
    }
    fd = next;
    path += '/';
    path += file_name;
  }
  *folder = std::move(path);
  return fd;
}

}  // namespace zorvamx::platform::standin
