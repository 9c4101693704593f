// Linux only: the records of a change journal (change_journal_linux.h) in
// its file, appended and read back through small buffers, so that neither
// holds more than a piece of the file and the record at hand however large
// the values it records.
//
// A record is a letter, its fields, a newline. A field is "<length>:<bytes>",
// or "-" for a value that is absent. A record cut short (its writer killed
// while writing it) lacks its newline or some of its bytes; reading stops
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::platform::standin {

using JournalField = std::optional<std::string>;

struct JournalRecord {
  char kind = 0;
  std::vector<JournalField> fields;  // their texts empty when read without them
};

// Appends records to the journal file `fd` (opened O_APPEND). Small records
// are gathered and written together; a large field goes straight to the
// file, never copied.
class JournalAppender {
 public:
  explicit JournalAppender(int fd) : fd_(fd) {}

  // A record of `kind`; an absent field is nullopt. The texts are written
  // (or copied) before it returns.
  void Add(char kind, std::initializer_list<std::optional<std::string_view>> fields);
  // Writes what is gathered. False (errno set) when any write failed: then
  // some of the records may be in the file, the last of them cut short.
  bool Finish();
  // The bytes of the records added.
  uint64_t size() const { return size_; }

 private:
  void Put(std::string_view bytes);
  void WriteOut(std::string_view bytes);

  int fd_;
  std::string gathered_;
  uint64_t size_ = 0;
  int error_ = 0;
};

// Reads the records in the first `size` bytes of the journal file `fd`.
class JournalReader {
 public:
  JournalReader(int fd, uint64_t size) : fd_(fd), size_(size) {}

  // The record that starts at `at`, its fields' texts read only when
  // `withTexts`; `*next` is where the following record starts. False when
  // no whole record starts there (the end, or one cut short).
  bool Read(uint64_t at, bool withTexts, JournalRecord* record, uint64_t* next);

 private:
  // The byte at `at` (below size_), through the window.
  bool Byte(uint64_t at, char* c);
  bool Bytes(uint64_t at, size_t count, std::string* text);

  int fd_;
  uint64_t size_;
  uint64_t windowAt_ = 0;
  std::string window_;
};

}  // namespace zorvamx::platform::standin
