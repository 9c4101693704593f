#include "platform/linux/journal_records_linux.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/write_all_linux.h"

namespace zorvamx::platform::standin {

namespace {

// What is gathered before it is written, and the window records are read
// through: a group of small records is one write, a piece of the file one
// read.
constexpr size_t kPieceBytes = 64 * 1024;
// Where the window goes when a record before it is wanted (undoing reads
// newest first): far enough back to serve the records before, with room
// after `at` for the wanted record's own head.
constexpr size_t kBackBytes = kPieceBytes - 4096;

// False (errno set) when the file holds fewer bytes there or refused.
bool ReadAt(int fd, uint64_t at, size_t count, char* into) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, into + done, count - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void JournalAppender::Add(char kind,
                          std::initializer_list<std::optional<std::string_view>> fields) {
  Put(std::string_view(&kind, 1));
  for (const std::optional<std::string_view>& field : fields) {
    if (!field) {
      Put("-");
      continue;
    }
    Put(std::to_string(field->size()) + ":");
    Put(*field);
  }
  Put("\n");
}

bool JournalAppender::Finish() {
  WriteOut(gathered_);
  gathered_.clear();
  if (error_ == 0) return true;
  errno = error_;
  return false;
}

void JournalAppender::Put(std::string_view bytes) {
  size_ += bytes.size();
  if (gathered_.size() + bytes.size() <= kPieceBytes) {
    gathered_.append(bytes);
    return;
  }
  WriteOut(gathered_);
  gathered_.clear();
  if (bytes.size() < kPieceBytes) {
    gathered_.append(bytes);
  } else {
    WriteOut(bytes);
  }
}

void JournalAppender::WriteOut(std::string_view bytes) {
  if (error_ == 0 && !WriteAll(fd_, bytes)) error_ = errno;
}

bool JournalReader::Read(uint64_t at, bool withTexts, JournalRecord* record, uint64_t* next) {
  record->fields.clear();
  if (!Byte(at++, &record->kind)) return false;
  char c = 0;
  while (Byte(at, &c)) {
    if (c == '\n') {
      *next = at + 1;
      return true;
    }
    if (c == '-') {
      record->fields.emplace_back();
      ++at;
      continue;
    }
    uint64_t length = 0;
    size_t digits = 0;
    bool more = true;
    for (; (more = Byte(at, &c)) && c != ':'; ++at) {
      if (c < '0' || c > '9' || ++digits > 10) return false;
      length = length * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!more || digits == 0) return false;
    ++at;
    if (length > size_ - at) return false;
    record->fields.emplace_back(std::string());
    if (withTexts && !Bytes(at, static_cast<size_t>(length), &*record->fields.back())) return false;
    at += length;
  }
  return false;
}

bool JournalReader::Byte(uint64_t at, char* c) {
  if (at >= size_) return false;
  if (at < windowAt_ || at >= windowAt_ + window_.size()) {
    uint64_t start = at;
    if (at < windowAt_) start = at > kBackBytes ? at - kBackBytes : 0;
    window_.resize(static_cast<size_t>(std::min<uint64_t>(kPieceBytes, size_ - start)));
    windowAt_ = start;
    if (!ReadAt(fd_, start, window_.size(), window_.data())) {
      window_.clear();
      return false;
    }
  }
  *c = window_[static_cast<size_t>(at - windowAt_)];
  return true;
}

bool JournalReader::Bytes(uint64_t at, size_t count, std::string* text) {
  if (at >= windowAt_ && at + count <= windowAt_ + window_.size()) {
    text->assign(window_, static_cast<size_t>(at - windowAt_), count);
    return true;
  }
  // A large text is read straight into its own string.
  text->resize(count);
  return ReadAt(fd_, at, count, text->data());
}

}  // namespace zorvamx::platform::standin
