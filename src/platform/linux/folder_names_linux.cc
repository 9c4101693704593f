#include "platform/linux/folder_names_linux.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/linux/folder_identity_linux.h"
#include "platform/linux/inotify_events_linux.h"
#include "platform/linux/key_path_linux.h"
#include "platform/linux/notifier_pool_linux.h"
#include "platform/linux/unique_fd_linux.h"
#include "platform/name_folding.h"

namespace zorvamx::platform::standin {

namespace {

// A name arriving in or leaving the folder. Nothing of the entries
// themselves: such events make the kernel mark every entry of the folder
// when the watch is added, which takes tens of milliseconds in a wide one.
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr size_t kFoldersKept = 8;

uint64_t Fnv1a(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

uint64_t FoldHash(const std::u16string& folded) {
  return Fnv1a(folded.data(), folded.size() * sizeof(char16_t));
}

uint64_t FileHash(const std::string& fileName) { return Fnv1a(fileName.data(), fileName.size()); }

std::u16string FoldOfFile(const std::string& fileName) {
  return FoldUtf8Name(FileNameToName(fileName, /*isValue=*/true));
}

bool IsValueFile(int dirFd, const std::string& fileName) {
  struct stat st;
  return fstatat(dirFd, fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The value files of one remembered folder.
struct Folder {
  FolderIdentity identity;
  int watch = -1;
  uint64_t lastUsed = 0;
  // Each value file, as the hash of its folded name and of its file name.
  std::unordered_multimap<uint64_t, uint64_t> files;
  // Names the watch reported since the folder was last looked at.
  std::unordered_set<std::string> touched;
  // The file last found for a fold looked up in another spelling, so that
  // the same lookup needs no scan the next time.
  std::unordered_map<uint64_t, std::string> spellings;

  bool Holds(uint64_t fold, uint64_t file) const {
    auto [begin, end] = files.equal_range(fold);
    return std::any_of(begin, end, [file](const auto& entry) { return entry.second == file; });
  }

  void Note(const std::string& fileName, bool isValue) {
    uint64_t fold = FoldHash(FoldOfFile(fileName));
    uint64_t file = FileHash(fileName);
    auto [begin, end] = files.equal_range(fold);
    auto found =
        std::find_if(begin, end, [file](const auto& entry) { return entry.second == file; });
    if (isValue && found == end) files.emplace(fold, file);
    if (!isValue && found != end) files.erase(found);
  }
};

class FolderNames {
 public:
  FolderNames() {
    // A child forked while another thread held the lock would never get it,
    // and one that read the parent's instance would take the parent's
    // events: it starts afresh. The child's handler frees nothing (an
    // allocator may not be usable there): the parent's folders are dropped
    // at the child's first look.
    TakePartInFork({[] { Get().mutex_.lock(); }, [] { Get().mutex_.unlock(); },
                    [] {
                      FolderNames& names = Get();
                      names.inotify_.reset();  // the parent's instance lives on in the parent
                      names.forked_ = true;
                    }});
  }

  static FolderNames& Get();

  OtherSpelling Find(int dirFd, const FolderIdentity& identity, const std::u16string& folded,
                     std::string* fileName) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (forked_) {  // a child's first look: the parent's watches are not its own
      folders_.clear();
      forked_ = false;
    }
    ReadEvents();
    Folder* folder = Remembered(identity);
    if (folder == nullptr) folder = Remember(dirFd, identity);
    if (folder == nullptr) {
      lock.unlock();
      return FindFoldedEntry(dirFd, folded, EntryKind::kValue, fileName) ? OtherSpelling::kFound
                                                                         : OtherSpelling::kAbsent;
    }
    // Each name reported is looked at as it is now: whatever the events
    // were (a rename onto a name reports it leaving and arriving), what
    // happens to it after this look is reported again.
    for (const std::string& touched : folder->touched) {
      folder->Note(touched, IsValueFile(dirFd, touched));
    }
    folder->touched.clear();
    folder->lastUsed = ++clock_;
    const uint64_t fold = FoldHash(folded);
    if (folder->files.count(fold) == 0) return OtherSpelling::kAbsent;
    auto spelling = folder->spellings.find(fold);
    if (spelling != folder->spellings.end() && folder->Holds(fold, FileHash(spelling->second)) &&
        FoldOfFile(spelling->second) == folded) {
      *fileName = spelling->second;
      return OtherSpelling::kFound;
    }
    std::string found;
    if (!FindFoldedEntry(dirFd, folded, EntryKind::kValue, &found))
      return OtherSpelling::kAbsent;  // a hash alike only
    folder->spellings[fold] = found;
    *fileName = std::move(found);
    return OtherSpelling::kFound;
  }

 private:
  Folder* Remembered(const FolderIdentity& identity) {
    for (const std::unique_ptr<Folder>& folder : folders_) {
      if (folder->identity == identity) return folder.get();
    }
    return nullptr;
  }

  // Watches and scans the folder; null when it cannot be watched.
  Folder* Remember(int dirFd, const FolderIdentity& identity) {
    int refused = 0;
    if (!inotify_) inotify_.reset(NewInotifyInstance(&refused));
    if (!inotify_) return nullptr;
    auto folder = std::make_unique<Folder>();
    folder->identity = identity;
    // Through the descriptor's own link in /proc, which the kernel resolves
    // to the open folder itself, whatever its path names now.
    const std::string path = "/proc/self/fd/" + std::to_string(dirFd);
    folder->watch = inotify_add_watch(inotify_.get(), path.c_str(), kNameEvents | IN_ONLYDIR);
    if (folder->watch < 0) return nullptr;
    if (folders_.size() >= kFoldersKept) {
      auto oldest =
          std::min_element(folders_.begin(), folders_.end(),
                           [](const auto& a, const auto& b) { return a->lastUsed < b->lastUsed; });
      Forget(oldest, /*removeWatch=*/true);
    }
    // The watch first, then the scan: a name that changes while the scan
    // runs is reported, and looked at again afterwards.
    ForEachEntry(dirFd, EntryKind::kValue, [&](const Entry& entry) {
      folder->files.emplace(FoldHash(FoldUtf8Name(entry.name)), FileHash(entry.fileName));
      return true;
    });
    folders_.push_back(std::move(folder));
    ReadEvents();
    return Remembered(identity);  // null should the queue have overflowed meanwhile
  }

  void Forget(std::vector<std::unique_ptr<Folder>>::iterator folder, bool removeWatch) {
    if (removeWatch) inotify_rm_watch(inotify_.get(), (*folder)->watch);
    folders_.erase(folder);
  }

  void ReadEvents() {
    if (!inotify_) return;
    ReadInotifyEvents(inotify_.get(),
                      [this](const struct inotify_event& event) { Dispatch(event); });
  }

  void Dispatch(const struct inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      // Reports were lost: whatever they said, every folder is scanned again.
      while (!folders_.empty()) Forget(folders_.end() - 1, /*removeWatch=*/true);
      return;
    }
    auto folder = std::find_if(folders_.begin(), folders_.end(),
                               [&](const auto& f) { return f->watch == event.wd; });
    if (folder == folders_.end()) return;  // a watch already removed
    if (event.mask & IN_IGNORED) {
      Forget(folder, /*removeWatch=*/false);  // the folder is gone
      return;
    }
    if ((event.mask & kNameEvents) == 0 || !NamesAnEntry(event)) return;
    (*folder)->touched.insert(event.name);
    // Looking at more names than the folder holds would cost more than a
    // scan; nobody has looked it up for a while.
    if ((*folder)->touched.size() > std::max<size_t>(256, (*folder)->files.size())) {
      Forget(folder, /*removeWatch=*/true);
    }
  }

  std::mutex mutex_;
  UniqueFd inotify_;
  std::vector<std::unique_ptr<Folder>> folders_;
  bool forked_ = false;
  uint64_t clock_ = 0;
};

// Made as the library loads, not at first use: a child forked while another
// thread made it would wait for it for good. Never freed: readers may run
// until the process ends.
FolderNames* const folderNames = new FolderNames();

FolderNames& FolderNames::Get() { return *folderNames; }

}  // namespace

OtherSpelling FindOtherSpelling(int dirFd, std::string_view name, std::string* fileName) {
  FolderIdentity identity;
  uint32_t links = 0;
  if (!FolderIdentity::Of(dirFd, &identity, &links)) return OtherSpelling::kAbsent;
  if (links == 0) return OtherSpelling::kGone;
  return FolderNames::Get().Find(dirFd, identity, FoldUtf8Name(name), fileName);
}

}  // namespace zorvamx::platform::standin
