// Linux only: the lock that every writer takes on a key's folder to make a
// new name in it, so that two writers (of any processes) cannot make one
// name in two spellings at once.
#pragma once

#include "platform/linux/unique_fd_linux.h"

namespace zorvamx::platform::standin {

class FolderLock {
 public:
  // Locks the folder `dirFd` (flock) through a descriptor of its own: a
  // lock taken on `dirFd` itself would be shared with whatever shares that
  // descriptor, a child forked since among them. Anyone who may read the
  // folder can take the lock too, so a lock held longer than a second (by
  // a stopped writer, or to stall the writers) is not waited for: the
  // writer then goes on without it.
  explicit FolderLock(int dirFd);
  // Closing the descriptor unlocks.
  ~FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  UniqueFd fd_;
};

}  // namespace zorvamx::platform::standin
