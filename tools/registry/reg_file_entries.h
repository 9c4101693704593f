// The entries of a .reg file as parsed, held compactly: a file of many
// small values is held in less room than its text took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zorvamx::tools {

// One line of the file as read: a [KEY] line, or a value of the key above.
struct RegFileEntry {
  enum class Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };
  Kind kind = Kind::kCreateKey;
  int line = 0;            // where it is written, from 1
  std::wstring keyPath;    // below HKEY_LOCAL_MACHINE
  std::wstring valueName;  // values only; empty for the default value
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};

// A [KEY] line and the values below it. The values are packed one after
// another in blocks that never move, so that a file of many small values
// holds about what their text took, not an object each, and growing costs
// no copy of what is held.
class RegFileSection {
 public:
  RegFileSection(RegFileEntry::Kind kind, int line, std::wstring keyPath);

  RegFileEntry::Kind kind() const { return kind_; }  // kCreateKey or kDeleteKey
  int line() const { return line_; }
  const std::wstring& keyPath() const { return keyPath_; }
  size_t valueCount() const { return valueCount_; }

  // `value`'s kind, line, name, type and bytes; its key is this one.
  void AddValue(const RegFileEntry& value);
  // Each value in order, as an entry of this key; false when `visit` stopped
  // it by returning false.
  bool ForEachValue(const std::function<bool(const RegFileEntry&)>& visit) const;

 private:
  RegFileEntry::Kind kind_;
  int line_;
  std::wstring keyPath_;
  std::vector<std::vector<uint8_t>> blocks_;
  size_t valueCount_ = 0;
};

// A file's entries in order: each key named once, by its section.
class RegFileEntries {
 public:
  // A key entry starts a section; a value entry joins the last section,
  // which must be there (its `keyPath` is not read).
  void Add(const RegFileEntry& entry);
  void Clear() { sections_.clear(); }
  bool Empty() const { return sections_.empty(); }
  const std::vector<RegFileSection>& sections() const { return sections_; }
  // Every entry in order, keys and values; false when `visit` stopped it.
  bool ForEach(const std::function<bool(const RegFileEntry&)>& visit) const;

 private:
  std::vector<RegFileSection> sections_;
};

}  // namespace zorvamx::tools
