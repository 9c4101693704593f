// Linux only: which folder a descriptor or path refers to, for every part of
// the stand-in that must tell one folder from another.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace zorvamx::platform::standin {

// A key deleted and made again is another key, as on Windows; file systems
// such as ext4 hand the freed inode number straight to the new folder, so
// its birth time (where the file system keeps one) tells the two apart.
struct FolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool hasBirth = false;
  int64_t birthSeconds = 0;
  uint32_t birthNanoseconds = 0;

  // Of the open folder `fd`; with `links`, its link count too (0 once the
  // folder has been deleted).
  static bool Of(int fd, FolderIdentity* identity, uint32_t* links = nullptr) {
    return At(fd, "", AT_EMPTY_PATH, identity, links);
  }
  // Of what `path` names, the last name itself if it is a link.
  static bool OfPath(const std::string& path, FolderIdentity* identity) {
    return At(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, identity, nullptr);
  }

  bool operator==(const FolderIdentity& other) const {
    return device == other.device && inode == other.inode && hasBirth == other.hasBirth &&
           birthSeconds == other.birthSeconds && birthNanoseconds == other.birthNanoseconds;
  }
  bool operator!=(const FolderIdentity& other) const { return !(*this == other); }

 private:
  static bool At(int fd, const char* path, int flags, FolderIdentity* identity, uint32_t* links) {
    struct statx st;
    if (statx(fd, path, flags, STATX_INO | STATX_BTIME | STATX_NLINK, &st) != 0) return false;
    identity->device = (static_cast<uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
    identity->inode = st.stx_ino;
    identity->hasBirth = (st.stx_mask & STATX_BTIME) != 0;
    identity->birthSeconds = st.stx_btime.tv_sec;
    identity->birthNanoseconds = st.stx_btime.tv_nsec;
    if (links != nullptr) *links = st.stx_nlink;
    return true;
  }
};

}  // namespace zorvamx::platform::standin
