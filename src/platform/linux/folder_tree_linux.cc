#include "platform/linux/folder_tree_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/linux/folder_identity_linux.h"
#include "platform/linux/key_path_linux.h"

namespace zorvamx::platform::standin {

bool WalkFolders(
    UniqueFd top,
    const std::function<std::vector<std::string>(int fd, const std::vector<std::string>&)>& enter,
    const std::function<void(int parentFd, const std::string& fileName)>& leave) {
  struct Level {
    std::string fileName;
    FolderIdentity id;
    std::vector<std::string> subfolders;
    size_t next = 0;
  };
  std::vector<Level> levels;
  std::vector<std::string> path;
  Level first;
  if (!FolderIdentity::Of(top.get(), &first.id)) return false;
  first.subfolders = enter(top.get(), path);
  levels.push_back(std::move(first));
  UniqueFd fd = std::move(top);
  while (true) {
    Level& level = levels.back();
    if (level.next < level.subfolders.size()) {
      std::string name = level.subfolders[level.next++];
      UniqueFd child = OpenSubfolder(fd.get(), name);
      Level below;
      if (!child || !FolderIdentity::Of(child.get(), &below.id)) continue;  // gone meanwhile
      below.fileName = name;
      path.push_back(name);
      below.subfolders = enter(child.get(), path);
      levels.push_back(std::move(below));
      fd = std::move(child);
      continue;
    }
    if (levels.size() == 1) return true;
    std::string done = std::move(level.fileName);
    levels.pop_back();
    path.pop_back();
    UniqueFd parent(openat(fd.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    FolderIdentity id;
    if (!parent || !FolderIdentity::Of(parent.get(), &id) || id != levels.back().id) return false;
    fd = std::move(parent);
    leave(fd.get(), done);
  }
}

bool ForEachFile(int fd, const std::function<void(const std::string&, bool isFolder)>& visit) {
  FolderEntries dir = ReadFolderEntries(fd);
  if (dir == nullptr) return false;
  while (const struct dirent* entry = readdir(dir.get())) {
    std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    struct stat st;
    if (fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    visit(child, S_ISDIR(st.st_mode));
  }
  return true;
}

bool RemoveFolderTree(int parentFd, const std::string& fileName) {
  UniqueFd fd = OpenSubfolder(parentFd, fileName);
  if (!fd) return errno == ENOENT;
  bool walked = WalkFolders(
      std::move(fd),
      [](int folder, const std::vector<std::string>&) {
        std::vector<std::string> subfolders;
        ForEachFile(folder, [&](const std::string& child, bool isFolder) {
          if (isFolder) {
            subfolders.push_back(child);
          } else {
            unlinkat(folder, child.c_str(), 0);
          }
        });
        return subfolders;
      },
      [](int parent, const std::string& child) { unlinkat(parent, child.c_str(), AT_REMOVEDIR); });
  return walked && (unlinkat(parentFd, fileName.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

}  // namespace zorvamx::platform::standin
