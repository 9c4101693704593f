// Where the Linux registry stand-in lives and how key paths and names map onto it.
//
// A root folder stands for HKEY_LOCAL_MACHINE: $ZORVAMX_REGISTRY_ROOT, else
// $XDG_STATE_HOME/zorvamx/registry, else $HOME/.local/state/zorvamx/registry,
// else /tmp/zorvamx-registry-<uid>. Each key is a folder, each value a file
// (see value_file_linux.h). Key paths are backslash-separated names below the
// root; "/" is part of a name, never a separator.
//
// Names compare case-insensitively by folding ASCII letters only (other
// characters must match exactly) and keep their spelling on disk. In file
// names, "%", "/", a leading "." and a leading "@" are percent-encoded, so
// that no name can climb out of its folder or look like a temporary file
// (those start with "."), and the empty value name is the file "@". A value
// and a subkey whose names are spelled exactly alike cannot coexist.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_encoding.h"

namespace zorvamx::platform::standin {

// The root folder, read from the environment at each call.
std::string RegistryRootFolder();

// `name` in UTF-8. False when it holds a NUL or is not valid Unicode.
bool NameToUtf8(std::wstring_view name, std::string* utf8);

// Splits `path` into UTF-8 key names. The empty path is the root (no
// names). False when the path is refused: an empty, "." or ".." component
// (so also a leading, trailing or doubled backslash), a NUL, or text that is
// not valid Unicode.
bool SplitKeyPath(std::wstring_view path, std::vector<std::string>* names);

std::string NameToFileName(std::string_view name, bool is_value);
std::string FileNameToName(std::string_view file_name, bool is_value);

bool NamesEqual(std::string_view a, std::string_view b);
// Case-insensitive order, ties broken by spelling.
bool NameLess(std::string_view a, std::string_view b);

enum class EntryKind { kKey, kValue };

struct Entry {
  std::string name;       // as stored, unescaped
  std::string file_name;  // on disk
};

// Finds the subkey or value `name` in the folder `dir_fd`: the exact
// spelling first, then a case-insensitive scan. Stores its file name.
bool FindEntry(int dir_fd, std::string_view name, EntryKind kind,
               std::string* file_name);

// Every subkey or value in the folder, temporary files left out, sorted
// case-insensitively.
std::vector<Entry> ListEntries(int dir_fd, EntryKind kind);

// Opens the folder of the key `names` below `root` without following
// symbolic links, matching names case-insensitively. Returns the folder's
// descriptor (or -1) and, in `folder`, its path in stored spelling. On
// failure, `missing` (if given) tells whether a key on the way is absent.
int OpenKeyFolder(const std::string& root, const std::vector<std::string>& names,
                  std::string* folder, bool* missing = nullptr);

// Opens `path` as a folder, refusing a symbolic link. -1 on failure.
int OpenFolder(const std::string& path);

// Closes a folder descriptor at the end of a scope.
class FolderFd {
 public:
  explicit FolderFd(int fd) : fd_(fd) {}
  ~FolderFd();
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace zorvamx::platform::standin
