// Linux only: the lock that every writer of a key takes on the key's folder
// while it changes what is in it, so that two writers (of any processes)
// cannot make one name in two spellings at once, and a writer that compares
// a value before it writes sees no other write in between.
#pragma once

#include <string>

#include "platform/linux/unique_fd_linux.h"

namespace zorvamx::platform::standin {

// The lock file in each key's folder: a name no value or subkey can have
// (names that start with "." are escaped), so it is never listed. Mode
// 0600 and owned by the folder's owner, so that only someone who may write
// the key can open it, and hold the lock.
constexpr char kLockFileName[] = ".lock";

class FolderLock {
 public:
  // Locks the folder `dirFd` (a record lock on its lock file, made when
  // missing). A lock held longer than a second (by a stopped writer) is not
  // waited for further: the lock is then not taken, and the caller must not
  // write. Threads of one process take turns, whatever the folder: a
  // thread holds one at a time, and never forks while it holds it.
  explicit FolderLock(int dirFd);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool Held() const { return error_ == 0; }
  // Why it is not held: ETIMEDOUT (another writer kept it), EPERM (a lock
  // file that is not the key owner's own, mode 0600), or what opening or
  // locking it said.
  int Error() const { return error_; }

 private:
  UniqueFd fd_;  // closing it unlocks
  int error_ = 0;
};

// Why the writers' lock of the folder `dirFd` cannot be taken, in words
// (for tools to print; `folder` is its path); empty when it can.
std::string LockProblem(int dirFd, const std::string& folder);

}  // namespace zorvamx::platform::standin
