#include "platform/linux/change_journal_linux.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/linux/folder_lock_linux.h"
#include "platform/linux/folder_tree_linux.h"
#include "platform/linux/key_path_linux.h"
#include "platform/linux/value_file_linux.h"
#include "platform/linux/writer_identity_linux.h"

namespace zorvamx::platform::standin {

namespace {

// Records: a letter, fields, a newline. A field is "<length>:<bytes>", or
// "-" for a value that is absent.
constexpr char kMadeFolder = 'M';
constexpr char kChangedValue = 'V';
constexpr char kMovedFolder = 'D';
constexpr char kCommitted = 'C';

constexpr char kJournalPrefix[] = ".journal-";

using Field = std::optional<std::string>;

struct Record {
  char kind = 0;
  std::vector<Field> fields;
};

void AddField(std::string* record, const Field& field) {
  if (!field) {
    record->push_back('-');
    return;
  }
  *record += std::to_string(field->size());
  record->push_back(':');
  *record += *field;
}

std::string MakeRecord(char kind, const std::vector<Field>& fields) {
  std::string record(1, kind);
  for (const Field& field : fields) AddField(&record, field);
  record.push_back('\n');
  return record;
}

// The whole records of `text`; one cut short by a killed writer was never
// acted on (each is written before its change) and is left out.
std::vector<Record> ParseRecords(const std::string& text) {
  std::vector<Record> records;
  size_t at = 0;
  while (at < text.size()) {
    Record record;
    record.kind = text[at++];
    bool whole = false;
    while (at < text.size()) {
      char c = text[at];
      if (c == '\n') {
        ++at;
        whole = true;
        break;
      }
      if (c == '-') {
        record.fields.emplace_back();
        ++at;
        continue;
      }
      size_t colon = text.find(':', at);
      if (colon == std::string::npos || colon == at || colon - at > 10) break;
      size_t length = 0;
      bool digits = true;
      for (size_t i = at; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9') digits = false;
        length = length * 10 + static_cast<size_t>(text[i] - '0');
      }
      if (!digits || colon + 1 + length > text.size()) break;
      record.fields.emplace_back(text.substr(colon + 1, length));
      at = colon + 1 + length;
    }
    if (!whole) break;
    records.push_back(std::move(record));
  }
  return records;
}

bool Present(const Record& record, size_t count) {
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

bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int dirFd, const std::string& name, std::string* text) {
  UniqueFd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  text->clear();
  char buffer[64 * 1024];
  while (true) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text->append(buffer, static_cast<size_t>(n));
  }
}

// Puts one value back as it was, unless another writer changed it since.
void UndoValue(int rootFd, int stagingFd, const Record& record, UndoOutcome* outcome) {
  const std::string& folder = *record.fields[0];
  const std::string& fileName = *record.fields[1];
  const Field& before = record.fields[2];
  const Field& after = record.fields[3];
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
  Field now;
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

// Finishes a committed journal, or undoes one that is not.
UndoOutcome Replay(int rootFd, int stagingFd, const std::string& text) {
  UndoOutcome outcome;
  std::vector<Record> records = ParseRecords(text);
  bool committed = false;
  for (const Record& record : records) committed = committed || record.kind == kCommitted;
  if (committed) {
    for (const Record& record : records) {
      if (record.kind != kMovedFolder || !Present(record, 2)) continue;
      std::string parentPath;
      std::string base;
      SplitFolder(*record.fields[0], &parentPath, &base);
      if (UniqueFd parent = OpenFolderBelow(rootFd, parentPath)) {
        RemoveFolderTree(parent.get(), *record.fields[1]);
      }
    }
    return outcome;
  }
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    switch (it->kind) {
      case kChangedValue:
        if (Present(*it, 4)) UndoValue(rootFd, stagingFd, *it, &outcome);
        break;
      case kMadeFolder:
        if (Present(*it, 1)) UndoMadeFolder(rootFd, *it->fields[0], &outcome);
        break;
      case kMovedFolder:
        if (Present(*it, 2)) UndoMovedFolder(rootFd, *it->fields[0], *it->fields[1], &outcome);
        break;
      default:
        break;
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
                   O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  return static_cast<bool>(fd_);
}

bool ChangeJournal::Append(const std::string& record) {
  if (!fd_) {
    errno = EBADF;
    return false;
  }
  if (!WriteAll(fd_.get(), record)) {
    // Cut short: the part that was written is no whole record.
    int error = errno;
    if (ftruncate(fd_.get(), static_cast<off_t>(text_.size())) != 0) {
      // Then a later record could follow the torn one: stop recording.
      Undo();
    }
    errno = error;
    return false;
  }
  text_ += record;
  return true;
}

bool ChangeJournal::MadeFolder(const std::string& folder) {
  return Append(MakeRecord(kMadeFolder, {folder}));
}

bool ChangeJournal::ChangedValues(const std::string& folder,
                                  const std::vector<JournalValue>& values) {
  std::string records;
  for (const JournalValue& value : values) {
    records += MakeRecord(kChangedValue,
                          {folder, value.fileName, value.before ? Field(value.beforeText) : Field(),
                           value.after ? Field(value.afterText) : Field()});
  }
  return Append(records);
}

bool ChangeJournal::MovedFolder(const std::string& folder, const std::string& hiddenName) {
  return Append(MakeRecord(kMovedFolder, {folder, hiddenName}));
}

bool ChangeJournal::Commit() {
  if (!fd_) return false;
  // Once this record is there, a writer taking the journal over finishes
  // the change instead of undoing it.
  if (!Append(MakeRecord(kCommitted, {}))) {
    Undo();
    return false;
  }
  Replay(rootFd_, stagingFd_, text_);
  fd_.reset();
  unlinkat(stagingFd_, name_.c_str(), 0);
  return true;
}

UndoOutcome ChangeJournal::Undo() {
  if (!fd_) return UndoOutcome();
  UndoOutcome outcome = Replay(rootFd_, stagingFd_, text_);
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
    std::string text;
    if (ReadAll(stagingFd, mine, &text)) Replay(rootFd, stagingFd, text);
    unlinkat(stagingFd, mine.c_str(), 0);
  }
}

}  // namespace zorvamx::platform::standin
