// Value files, one a value, holding the text of value_text_linux.cc. Writes
// go to a temporary file whose name starts with "." in the writer's staging
// folder (staging_folder_linux.h) and are renamed into place, without fsync:
// atomic for readers, not durable across a power loss. A writer killed on
// the way leaves its temporary file; the next writer of that user to start
// removes it (the next scan of the folder, where it was made in the key's
// own folder).
//
// Only a name's arrival and departure is a change that watchers are told
// of (change_notifier_linux.h): a value file edited in place, or made in
// place and filled afterwards, is not signalled after it appeared. Edit by
// writing a new file elsewhere on the file system and renaming it into
// place, as the stand-in's own writers do.
#include "platform/linux/value_file_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/linux/unique_fd_linux.h"
#include "platform/linux/write_all_linux.h"
#include "platform/linux/writer_identity_linux.h"

namespace zorvamx::platform::standin {

namespace {

// The text in a hex file is at most 3 characters per byte plus the type.
constexpr size_t kMaxFileBytes = 3 * kMaxValueBytes + 64;

}  // namespace

ReadResult ReadValueText(int dirFd, const std::string& fileName, std::string* text) {
  // Non-blocking: a FIFO put in place of a value must not stop the reader
  // (it is then refused by its type, never read).
  UniqueFd fd(
      openat(dirFd, fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd)
    return errno == ENOENT || errno == ELOOP ? ReadResult::kNoValue : ReadResult::kUnreadable;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return ReadResult::kUnreadable;
  if (!S_ISREG(st.st_mode)) return ReadResult::kNoValue;
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) return ReadResult::kUnreadable;
  text->assign(static_cast<size_t>(st.st_size), '\0');
  size_t used = 0;
  // Usually one read: a value file is replaced whole, never grown.
  while (used < text->size()) {
    ssize_t n = read(fd.get(), &(*text)[used], text->size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadResult::kUnreadable;
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  text->resize(used);
  return ReadResult::kRead;
}

ReadResult ReadValueFile(int dirFd, const std::string& fileName, StoredValue* value) {
  std::string text;
  ReadResult result = ReadValueText(dirFd, fileName, &text);
  if (result != ReadResult::kRead) return result;
  return ParseValue(text, value) ? ReadResult::kRead : ReadResult::kUnreadable;
}

namespace {

// A new temporary file in `folder` holding `text`; its name in `*temp`.
bool WriteTemporaryFile(int folder, const std::string& text, std::string* temp) {
  static std::atomic<unsigned> counter{0};
  std::string prefix = TemporaryNamePrefix();
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    *temp = prefix + std::to_string(counter++);
    fd.reset(
        openat(folder, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd && errno != EEXIST) return false;
  }
  if (!fd) return false;
  // Everyone reads, as everyone may read the machine-wide registry; the
  // creator's umask must not hide values from other users.
  bool ok = fchmod(fd.get(), 0644) == 0 && WriteAll(fd.get(), text);
  ok = close(fd.release()) == 0 && ok;
  if (!ok) unlinkat(folder, temp->c_str(), 0);
  return ok;
}

}  // namespace

WriteResult WriteValueFile(int dirFd, int stagingFd, const std::string& fileName,
                           const std::string& text, Placement placement) {
  int folder = stagingFd >= 0 ? stagingFd : dirFd;
  std::string temp;
  while (true) {
    if (!WriteTemporaryFile(folder, text, &temp)) {
      if (folder == dirFd) return WriteResult::kFailed;
      folder = dirFd;  // the staging folder is gone: the value's own folder then
      continue;
    }
    // The swap fails when nothing of that name is there: it never makes one.
    int moved = placement == Placement::kCreate
                    ? renameat(folder, temp.c_str(), dirFd, fileName.c_str())
                    : renameat2(folder, temp.c_str(), dirFd, fileName.c_str(), RENAME_EXCHANGE);
    if (moved == 0) break;
    int error = errno;
    unlinkat(folder, temp.c_str(), 0);
    if (error == EXDEV && folder != dirFd) {
      folder = dirFd;  // the staging folder is on another mount
      continue;
    }
    if (placement == Placement::kReplace && (error == ENOENT || error == EINVAL)) {
      return WriteResult::kNotReplaced;
    }
    return WriteResult::kFailed;
  }
  if (placement == Placement::kCreate) return WriteResult::kWritten;
  // What was there has the temporary name now. A subkey put in the value's
  // place since the caller looked (which unlinkat refuses) goes back.
  if (unlinkat(folder, temp.c_str(), 0) != 0 && errno == EISDIR) {
    renameat2(folder, temp.c_str(), dirFd, fileName.c_str(), RENAME_EXCHANGE);
    unlinkat(folder, temp.c_str(), 0);
    return WriteResult::kFailed;
  }
  return WriteResult::kWritten;
}

}  // namespace zorvamx::platform::standin
