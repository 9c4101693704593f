#include "platform/linux/change_journal_linux.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux/folder_lock_linux.h"
#include "platform/linux/folder_tree_linux.h"
#include "platform/linux/key_path_linux.h"
#include "platform/linux/value_file_linux.h"
#include "platform/linux/writer_identity_linux.h"

namespace zorvamx::platform::standin {

namespace {

// The records (journal_records_linux.h): a letter, then fields.
constexpr char kMadeFolder = 'M';    // the folder
constexpr char kChangedValue = 'V';  // the folder, the file name, its text before, after
constexpr char kMovedFolder = 'D';   // the folder, the name it was moved to
constexpr char kCommitted = 'C';

constexpr char kJournalPrefix[] = ".journal-";

// Undoing goes newest first a stretch of records at a time, holding the
// starts of one stretch's records and of each stretch.
constexpr size_t kStretchRecords = 4096;

std::optional<std::string_view> TextIf(bool present, const std::string& text) {
  if (!present) return std::nullopt;
  return text;
}

bool Present(const JournalRecord& record, size_t count) {
  if (record.fields.size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    // Only a value's texts may be absent (fields 2 and 3 of a value).
    if (!record.fields[i] && !(record.kind == kChangedValue && i >= 2)) return false;
  }
  return true;
}

// "a/b/c" as "a/b" and "c".
void SplitFolder(const std::string& folder, std::string* parent, std::string* base) {
  size_t slash = folder.rfind('/');
  *parent = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  *base = slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::string NewName(const char* prefix) {
  static std::atomic<unsigned> counter{0};
  return prefix + ThisWriterTag() + "-" + std::to_string(counter++);
}

// Puts one value back as it was, unless another writer changed it since.
void UndoValue(int rootFd, int stagingFd, const JournalRecord& record, UndoOutcome* outcome) {
  const std::string& folder = *record.fields[0];
  const std::string& fileName = *record.fields[1];
  const JournalField& before = record.fields[2];
  const JournalField& after = record.fields[3];
  if (before == after) return;
  UniqueFd fd = OpenFolderBelow(rootFd, folder);
  if (!fd) {
    // Its folder is gone: so is what this change made.
    if (before) outcome->notPutBack.push_back({NotPutBack::Kind::kValue, folder, fileName});
    return;
  }
  FolderLock lock(fd.get());
  if (!lock.Held()) {
    outcome->notPutBack.push_back({NotPutBack::Kind::kValue, folder, fileName});
    return;
  }
  std::string text;
  ReadResult read = ReadValueText(fd.get(), fileName, &text);
  JournalField now;
  if (read == ReadResult::kRead) now = std::move(text);
  if (read == ReadResult::kUnreadable || (now != after && now != before)) {
    outcome->notPutBack.push_back({NotPutBack::Kind::kValueChangedSince, folder, fileName});
    return;
  }
  if (now == before) return;  // never made, or put back already
  bool back = before ? WriteValueFile(fd.get(), stagingFd, fileName, *before, Placement::kCreate) ==
                           WriteResult::kWritten
                     : unlinkat(fd.get(), fileName.c_str(), 0) == 0 || errno == ENOENT;
  if (back) {
    ++outcome->undone;
  } else {
    outcome->notPutBack.push_back({NotPutBack::Kind::kValue, folder, fileName});
  }
}

void UndoMadeFolder(int rootFd, const std::string& folder, UndoOutcome* outcome) {
  std::string parentPath;
  std::string base;
  SplitFolder(folder, &parentPath, &base);
  UniqueFd parent = OpenFolderBelow(rootFd, parentPath);
  if (!parent) return;  // gone with what is above it
  if (UniqueFd fd = OpenSubfolder(parent.get(), base)) unlinkat(fd.get(), kLockFileName, 0);
  if (unlinkat(parent.get(), base.c_str(), AT_REMOVEDIR) == 0) {
    ++outcome->undone;
  } else if (errno != ENOENT) {
    outcome->notPutBack.push_back({NotPutBack::Kind::kFolderLeft, folder, std::string()});
  }
}

void UndoMovedFolder(int rootFd, const std::string& folder, const std::string& hidden,
                     UndoOutcome* outcome) {
  std::string parentPath;
  std::string base;
  SplitFolder(folder, &parentPath, &base);
  UniqueFd parent = OpenFolderBelow(rootFd, parentPath);
  if (parent &&
      renameat2(parent.get(), hidden.c_str(), parent.get(), base.c_str(), RENAME_NOREPLACE) == 0) {
    ++outcome->undone;
    return;
  }
  if (parent && errno == ENOENT) return;  // never moved
  outcome->notPutBack.push_back({NotPutBack::Kind::kTreeNotBack, folder, hidden});
}

void UndoRecord(int rootFd, int stagingFd, const JournalRecord& record, UndoOutcome* outcome) {
  switch (record.kind) {
    case kChangedValue:
      if (Present(record, 4)) UndoValue(rootFd, stagingFd, record, outcome);
      break;
    case kMadeFolder:
      if (Present(record, 1)) UndoMadeFolder(rootFd, *record.fields[0], outcome);
      break;
    case kMovedFolder:
      if (Present(record, 2))
        UndoMovedFolder(rootFd, *record.fields[0], *record.fields[1], outcome);
      break;
    default:
      break;
  }
}

// Finishes a committed journal, or undoes one that is not: the whole
// records in the first `size` bytes of the file `journalFd`.
UndoOutcome Replay(int rootFd, int stagingFd, int journalFd, uint64_t size) {
  UndoOutcome outcome;
  JournalReader reader(journalFd, size);
  JournalRecord record;
  // The records' heads first: whether it is committed, where each stretch
  // starts, and where the trees moved aside are told of.
  std::vector<uint64_t> stretches;
  std::vector<uint64_t> moved;
  bool committed = false;
  uint64_t at = 0;
  uint64_t next = 0;
  for (size_t count = 0; reader.Read(at, false, &record, &next); ++count, at = next) {
    if (count % kStretchRecords == 0) stretches.push_back(at);
    committed = committed || record.kind == kCommitted;
    if (record.kind == kMovedFolder) moved.push_back(at);
  }
  const uint64_t end = at;
  if (committed) {
    for (uint64_t start : moved) {
      if (!reader.Read(start, true, &record, &next) || !Present(record, 2)) continue;
      std::string parentPath;
      std::string base;
      SplitFolder(*record.fields[0], &parentPath, &base);
      if (UniqueFd parent = OpenFolderBelow(rootFd, parentPath)) {
        RemoveFolderTree(parent.get(), *record.fields[1]);
      }
    }
    return outcome;
  }
  std::vector<uint64_t> starts;
  for (size_t i = stretches.size(); i-- > 0;) {
    const uint64_t stretchEnd = i + 1 < stretches.size() ? stretches[i + 1] : end;
    starts.clear();
    for (at = stretches[i]; at < stretchEnd && reader.Read(at, false, &record, &next); at = next) {
      starts.push_back(at);
    }
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
      if (reader.Read(*it, true, &record, &next)) UndoRecord(rootFd, stagingFd, record, &outcome);
    }
  }
  return outcome;
}

}  // namespace

ChangeJournal::~ChangeJournal() {
  if (fd_) Undo();
}

bool ChangeJournal::Start(int rootFd, int stagingFd) {
  rootFd_ = rootFd;
  stagingFd_ = stagingFd;
  name_ = NewName(kJournalPrefix);
  fd_.reset(openat(stagingFd, name_.c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  size_ = 0;
  return static_cast<bool>(fd_);
}

bool ChangeJournal::Append(const std::function<void(JournalAppender&)>& add) {
  if (!fd_) {
    errno = EBADF;
    return false;
  }
  JournalAppender records(fd_.get());
  add(records);
  if (records.Finish()) {
    size_ += records.size();
    return true;
  }
  // Cut short: the part that was written is no whole record.
  int error = errno;
  if (ftruncate(fd_.get(), static_cast<off_t>(size_)) != 0) {
    // Then a later record could follow the torn one: stop recording.
    Undo();
  }
  errno = error;
  return false;
}

bool ChangeJournal::MadeFolder(const std::string& folder) {
  return Append([&](JournalAppender& records) { records.Add(kMadeFolder, {folder}); });
}

bool ChangeJournal::ChangedValues(const std::string& folder,
                                  const std::vector<JournalValue>& values) {
  return Append([&](JournalAppender& records) {
    for (const JournalValue& value : values) {
      records.Add(kChangedValue, {folder, value.fileName, TextIf(value.before, value.beforeText),
                                  TextIf(value.after, value.afterText)});
    }
  });
}

bool ChangeJournal::MovedFolder(const std::string& folder, const std::string& hiddenName) {
  return Append([&](JournalAppender& records) { records.Add(kMovedFolder, {folder, hiddenName}); });
}

bool ChangeJournal::Commit() {
  if (!fd_) return false;
  // Once this record is there, a writer taking the journal over finishes
  // the change instead of undoing it.
  if (!Append([](JournalAppender& records) { records.Add(kCommitted, {}); })) {
    Undo();
    return false;
  }
  Replay(rootFd_, stagingFd_, fd_.get(), size_);
  fd_.reset();
  unlinkat(stagingFd_, name_.c_str(), 0);
  return true;
}

UndoOutcome ChangeJournal::Undo() {
  if (!fd_) return UndoOutcome();
  UndoOutcome outcome = Replay(rootFd_, stagingFd_, fd_.get(), size_);
  fd_.reset();
  unlinkat(stagingFd_, name_.c_str(), 0);
  return outcome;
}

std::string HiddenTreeName() { return NewName(".deleted-"); }

void TakeOverEndedJournals(int rootFd, int stagingFd) {
  std::vector<std::string> ended;
  ForEachFile(stagingFd, [&](const std::string& name, bool isFolder) {
    if (isFolder || name.compare(0, sizeof kJournalPrefix - 1, kJournalPrefix) != 0) return;
    if (WriterOfTagIsGone(name.c_str() + sizeof kJournalPrefix - 1)) ended.push_back(name);
  });
  for (const std::string& name : ended) {
    // Taken by renaming it to a name of this writer's: only one writer
    // gets it, and should this one end too, the next takes it over.
    std::string mine = NewName(kJournalPrefix);
    if (renameat2(stagingFd, name.c_str(), stagingFd, mine.c_str(), RENAME_NOREPLACE) != 0) {
      continue;
    }
    UniqueFd fd(openat(stagingFd, mine.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
      Replay(rootFd, stagingFd, fd.get(), static_cast<uint64_t>(st.st_size));
    }
    unlinkat(stagingFd, mine.c_str(), 0);
  }
}

}  // namespace zorvamx::platform::standin
