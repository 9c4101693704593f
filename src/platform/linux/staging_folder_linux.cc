#include "platform/linux/staging_folder_linux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/linux/change_journal_linux.h"
#include "platform/linux/key_path_linux.h"
#include "platform/linux/notifier_pool_linux.h"

namespace zorvamx::platform::standin {

namespace {

// The folder kept, and the root it was found for.
struct Kept {
  std::string root;
  std::shared_ptr<const UniqueFd> folder;
};

std::mutex keptMutex;
// Made as the library loads, not at first use: a child forked while another
// thread made it would wait for it for good. Never freed: writers may run
// until the process ends.
Kept* const keptFolder = new Kept();

// A child forked while another thread held the lock would never get it.
const bool kForkHandlers = [] {
  TakePartInFork({[] { keptMutex.lock(); }, [] { keptMutex.unlock(); }, nullptr});
  return true;
}();

// A folder of this user's that nobody else may change.
bool Trusted(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

std::shared_ptr<const UniqueFd> OpenStagingFolder(const std::string& root) {
  UniqueFd rootFd = OpenRootFolder(root);
  if (!rootFd) return nullptr;
  const std::string name = StagingFolderName();
  UniqueFd fd = OpenSubfolder(rootFd.get(), name);
  if (!fd && errno == ENOENT) {
    // Made by another writer meanwhile, or by this one: opened the same way.
    if (mkdirat(rootFd.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
    fd = OpenSubfolder(rootFd.get(), name);
  }
  if (!fd || !Trusted(fd.get())) return nullptr;
  // Scanning removes the temporary files of writers that have ended; their
  // journals are undone or finished.
  ForEachEntry(fd.get(), EntryKind::kValue, [](const Entry&) { return true; });
  TakeOverEndedJournals(rootFd.get(), fd.get());
  return std::make_shared<const UniqueFd>(std::move(fd));
}

}  // namespace

std::string StagingFolderName() { return ".staging-" + std::to_string(geteuid()); }

std::shared_ptr<const UniqueFd> StagingFolder(const std::string& root) {
  static_cast<void>(kForkHandlers);
  std::lock_guard<std::mutex> lock(keptMutex);
  Kept& kept = *keptFolder;
  // Made again when someone deleted it.
  struct stat st;
  if (kept.folder == nullptr || kept.root != root || fstat(kept.folder->get(), &st) != 0 ||
      st.st_nlink == 0) {
    kept.folder = OpenStagingFolder(root);
    kept.root = root;
  }
  return kept.folder;
}

}  // namespace zorvamx::platform::standin
