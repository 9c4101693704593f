// Linux only: walking and removing a key's folder tree, never following a
// symbolic link, in a few descriptors however deep the tree is.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/unique_fd_linux.h"

namespace zorvamx::platform::standin {

// Walks the folder tree below `top` depth first with two descriptors however
// deep it is: it climbs back up through "..", checking that each folder is
// still the one it came down from. `enter(fd, fileNames)` is called on
// arriving at a folder (the top included; `fileNames` is the path below the
// top) and returns the subfolders to go into, in order; `leave(parentFd,
// fileName)` once everything below a subfolder is done. False when the tree
// moved under the walk.
bool WalkFolders(
    UniqueFd top,
    const std::function<std::vector<std::string>(int fd, const std::vector<std::string>&)>& enter,
    const std::function<void(int parentFd, const std::string& fileName)>& leave);

// Calls `visit(fileName, isFolder)` for every entry of the folder `fd` but
// "." and "..", temporary and lock files included; false when it cannot be
// read.
bool ForEachFile(int fd, const std::function<void(const std::string&, bool isFolder)>& visit);

// Removes the folder `fileName` in `parentFd` with everything in it. True
// when it is gone.
bool RemoveFolderTree(int parentFd, const std::string& fileName);

}  // namespace zorvamx::platform::standin
