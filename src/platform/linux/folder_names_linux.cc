#include "platform/linux/folder_names_linux.h"

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/linux/key_path_linux.h"
#include "platform/name_folding.h"

namespace zorvamx::platform::standin {

namespace {

// What changes whenever an entry of the folder is added, removed or renamed.
struct Stamp {
  dev_t device;
  ino_t inode;
  struct timespec modified;
  struct timespec changed;
  off_t size;
  nlink_t links;

  static Stamp Of(const struct stat& st) {
    return Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_size, st.st_nlink};
  }
  bool operator==(const Stamp& o) const {
    return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec && size == o.size && links == o.links;
  }
};

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

uint64_t HashOf(const std::u16string& folded) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (char16_t unit : folded) {
    hash = (hash ^ static_cast<uint64_t>(unit)) * 0x100000001b3ull;
  }
  return hash;
}

struct Listing {
  Stamp stamp;
  std::vector<uint64_t> hashes;  // of the folded value names, sorted
  uint64_t last_used;
};

constexpr size_t kListingsKept = 8;

std::mutex listings_mutex;
// Held across fork(), so that a child never inherits it locked by a thread
// it does not have.
[[maybe_unused]] const bool listings_fork_safe = [] {
  return pthread_atfork([] { listings_mutex.lock(); }, [] { listings_mutex.unlock(); },
                        [] { listings_mutex.unlock(); }) == 0;
}();
// Never freed: readers may run until the process ends.
std::vector<Listing>& Listings() {
  static auto* listings = new std::vector<Listing>();
  return *listings;
}
uint64_t use_clock = 0;

void Remember(Listing listing) {
  std::vector<Listing>& listings = Listings();
  for (Listing& kept : listings) {
    if (kept.stamp.device == listing.stamp.device && kept.stamp.inode == listing.stamp.inode) {
      kept = std::move(listing);
      return;
    }
  }
  if (listings.size() < kListingsKept) {
    listings.push_back(std::move(listing));
    return;
  }
  auto oldest = std::min_element(listings.begin(), listings.end(),
                                 [](const Listing& a, const Listing& b) {
                                   return a.last_used < b.last_used;
                                 });
  *oldest = std::move(listing);
}

}  // namespace

OtherSpelling FindOtherSpelling(int dir_fd, std::string_view name, std::string* file_name) {
  // The clock before the stamp: a change after this moment gets a later
  // time stamp than any the folder has now, if the stamp is older than it.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  struct stat st;
  if (fstat(dir_fd, &st) != 0) return OtherSpelling::kAbsent;
  if (st.st_nlink == 0) return OtherSpelling::kGone;
  const Stamp stamp = Stamp::Of(st);
  const std::u16string folded = FoldUtf8Name(name);
  const uint64_t hash = HashOf(folded);
  {
    std::lock_guard<std::mutex> lock(listings_mutex);
    for (Listing& listing : Listings()) {
      if (!(listing.stamp == stamp)) continue;
      listing.last_used = ++use_clock;
      if (!std::binary_search(listing.hashes.begin(), listing.hashes.end(), hash)) {
        return OtherSpelling::kAbsent;
      }
      break;  // a name of that fold is there (or a hash alike): scan for it
    }
  }
  Listing listing{stamp, {}, 0};
  bool found = false;
  ForEachEntry(dir_fd, EntryKind::kValue, [&](const Entry& entry) {
    std::u16string entry_folded = FoldUtf8Name(entry.name);
    listing.hashes.push_back(HashOf(entry_folded));
    if (!found && entry_folded == folded) {
      *file_name = entry.file_name;
      found = true;
    }
    return false;
  });
  if (Before(stamp.changed, now)) {
    std::sort(listing.hashes.begin(), listing.hashes.end());
    std::lock_guard<std::mutex> lock(listings_mutex);
    listing.last_used = ++use_clock;
    Remember(std::move(listing));
  }
  return found ? OtherSpelling::kFound : OtherSpelling::kAbsent;
}

}  // namespace zorvamx::platform::standin
