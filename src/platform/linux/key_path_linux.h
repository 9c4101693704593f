// Linux only (openat2): where the registry stand-in lives and how key paths
// and names map onto it.
//
// A root folder stands for HKEY_LOCAL_MACHINE: $ZORVAMX_REGISTRY_ROOT, else
// $XDG_STATE_HOME/zorvamx/registry, else $HOME/.local/state/zorvamx/registry,
// else $TMPDIR/zorvamx-registry-<uid> ($TMPDIR: /tmp unless set to an
// absolute path). A relative ZORVAMX_REGISTRY_ROOT is refused (the registry
// would move with the working folder). Any other root is refused unless the
// folder, every folder and link on the way to it (links followed) belong to
// the effective user or root and no other user may change them (a sticky
// folder such as /tmp on the way will do), root included: a process running
// as root with another user's HOME must not write where that user's links
// lead. The /tmp fallback must not be a link itself; the first key created
// makes it, mode 0700, when missing. Each key is a folder,
// each value a file (see value_file_linux.h). Key paths are
// backslash-separated names below the root; "/" is part of a name, never a
// separator.
//
// Names compare as on Windows (see platform/name_folding.h) and keep their
// spelling on disk. In file names, "%", "/", a leading "." and a leading "@"
// are percent-encoded, so that no name can climb out of its folder or look
// like a temporary file (those start with "."), and the empty value name is
// the file "@". A value and a subkey whose names are spelled exactly alike
// cannot coexist.
#pragma once

#include <dirent.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/unique_fd_linux.h"
#include "platform/text_encoding.h"

namespace zorvamx::platform::standin {

struct RootChoice {
  std::string folder;    // empty when refused
  std::string problem;   // why it was refused, for tools to print
  bool privateFallback;  // the /tmp fallback, to be made mode 0700
};

// The root folder, chosen from the environment at each call.
RootChoice ChooseRootFolder();
// Its folder, empty when refused.
std::string RegistryRootFolder();

// `name` in UTF-8. False when it holds a NUL or is not valid Unicode.
bool NameToUtf8(std::wstring_view name, std::string* utf8);

// Splits `path` into UTF-8 key names. The empty path is the root (no
// names). False when the path is refused: an empty, "." or ".." component
// (so also a leading, trailing or doubled backslash), a NUL, or text that is
// not valid Unicode.
bool SplitKeyPath(std::wstring_view path, std::vector<std::string>* names);

std::string NameToFileName(std::string_view name, bool isValue);
std::string FileNameToName(std::string_view fileName, bool isValue);

enum class EntryKind { kKey, kValue };

struct Entry {
  std::string name;      // as stored, unescaped
  std::string fileName;  // on disk
};

// Finds the subkey or value `name` in the folder `dirFd`: the exact
// spelling first, then a case-insensitive scan. Stores its file name.
bool FindEntry(int dirFd, std::string_view name, EntryKind kind, std::string* fileName);
// The scan alone: the first subkey or value in `dirFd` whose name folds
// (FoldUtf8Name) to `folded`. Stores its file name.
bool FindFoldedEntry(int dirFd, const std::u16string& folded, EntryKind kind,
                     std::string* fileName);

// Calls `visit(entry)` for every subkey or value in the folder, in the order
// the folder holds them, temporary files left out; stale temporary files of
// writers that are gone are removed on the way (writer_identity_linux.h).
// `visit` returns true to go on, false to stop.
void ForEachEntry(int dirFd, EntryKind kind, const std::function<bool(const Entry&)>& visit);

// Opens the folder of the key `names` below `root` without following
// symbolic links, matching names case-insensitively. Returns the folder's
// descriptor (closed on failure) and, in `relative`, its path below the root
// in stored spelling ("/"-separated file names). On failure, `missing` (if given) tells whether a
// key on the way is absent.
UniqueFd OpenKeyFolder(const std::string& root, const std::vector<std::string>& names,
                       std::string* relative, bool* missing = nullptr);

// Opens the folder `relative` (file names as stored, "/"-separated) below
// `dirFd`, following no symbolic link and never leaving `dirFd`, however
// long the path. The empty path is `dirFd` itself.
UniqueFd OpenFolderBelow(int dirFd, std::string_view relative);

// Opens the root folder; links on the way to it are followed (a home folder
// often is one; ChooseRootFolder checks whose they are).
UniqueFd OpenRootFolder(const std::string& root);

// Opens a subfolder `fileName` of `dirFd`, refusing a symbolic link.
UniqueFd OpenSubfolder(int dirFd, const std::string& fileName);

// The entries of the folder `dirFd`, read through a descriptor of their own:
// fdopendir takes ownership of the one it is given, and reading moves its
// offset. Null when the folder cannot be read.
using FolderEntries = std::unique_ptr<DIR, int (*)(DIR*)>;
FolderEntries ReadFolderEntries(int dirFd);

}  // namespace zorvamx::platform::standin
