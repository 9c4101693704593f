#include "registry/reg_file_entries.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zorvamx::tools {

namespace {

// A value as packed: this head, then its name (a byte a character when
// every character fits one, else whole wchar_t), then its data.
struct PackedHead {
  uint32_t line;
  uint32_t type;
  uint32_t nameUnits;  // with the flags below
  uint32_t dataBytes;
};

constexpr uint32_t kRemoved = 1u << 31;
constexpr uint32_t kWideName = 1u << 30;
constexpr uint32_t kUnitsMask = kWideName - 1;

// Blocks start small (a file of many keys of few values each) and grow to
// this; a larger value gets a block of its own.
constexpr size_t kFirstBlock = 256;
constexpr size_t kLargestBlock = 64 * 1024;

bool NarrowName(const std::wstring& name) {
  return std::all_of(name.begin(), name.end(),
                     [](wchar_t c) { return static_cast<uint32_t>(c) < 0x100; });
}

}  // namespace

RegFileSection::RegFileSection(RegFileEntry::Kind kind, int line, std::wstring keyPath)
    : kind_(kind), line_(line), keyPath_(std::move(keyPath)) {}

void RegFileSection::AddValue(const RegFileEntry& value) {
  const bool narrow = NarrowName(value.valueName);
  const size_t nameBytes = value.valueName.size() * (narrow ? 1 : sizeof(wchar_t));
  const size_t size = sizeof(PackedHead) + nameBytes + value.bytes.size();
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
    const size_t grown = blocks_.empty() ? kFirstBlock : 2 * blocks_.back().capacity();
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(size, std::min(grown, kLargestBlock)));
  }
  // Within the block's capacity: inserting never moves it.
  std::vector<uint8_t>& block = blocks_.back();
  PackedHead head{static_cast<uint32_t>(value.line), value.type,
                  static_cast<uint32_t>(value.valueName.size()) |
                      (value.kind == RegFileEntry::Kind::kDeleteValue ? kRemoved : 0) |
                      (narrow ? 0 : kWideName),
                  static_cast<uint32_t>(value.bytes.size())};
  const auto* headBytes = reinterpret_cast<const uint8_t*>(&head);
  block.insert(block.end(), headBytes, headBytes + sizeof(head));
  if (narrow) {
    for (wchar_t c : value.valueName) block.push_back(static_cast<uint8_t>(c));
  } else {
    const auto* name = reinterpret_cast<const uint8_t*>(value.valueName.data());
    block.insert(block.end(), name, name + nameBytes);
  }
  block.insert(block.end(), value.bytes.begin(), value.bytes.end());
  ++valueCount_;
}

bool RegFileSection::ForEachValue(const std::function<bool(const RegFileEntry&)>& visit) const {
  RegFileEntry entry;
  entry.keyPath = keyPath_;
  for (const std::vector<uint8_t>& block : blocks_) {
    const uint8_t* at = block.data();
    const uint8_t* end = at + block.size();
    while (at < end) {
      PackedHead head;
      std::memcpy(&head, at, sizeof(head));
      at += sizeof(head);
      const size_t units = head.nameUnits & kUnitsMask;
      entry.kind = (head.nameUnits & kRemoved) != 0 ? RegFileEntry::Kind::kDeleteValue
                                                    : RegFileEntry::Kind::kSetValue;
      entry.line = static_cast<int>(head.line);
      entry.type = head.type;
      entry.valueName.resize(units);
      if ((head.nameUnits & kWideName) != 0) {
        std::memcpy(entry.valueName.data(), at, units * sizeof(wchar_t));
        at += units * sizeof(wchar_t);
      } else {
        for (size_t i = 0; i < units; ++i) entry.valueName[i] = static_cast<wchar_t>(*at++);
      }
      entry.bytes.assign(at, at + head.dataBytes);
      at += head.dataBytes;
      if (!visit(entry)) return false;
    }
  }
  return true;
}

void RegFileEntries::Add(const RegFileEntry& entry) {
  if (entry.kind == RegFileEntry::Kind::kCreateKey ||
      entry.kind == RegFileEntry::Kind::kDeleteKey) {
    sections_.emplace_back(entry.kind, entry.line, entry.keyPath);
    return;
  }
  sections_.back().AddValue(entry);
}

bool RegFileEntries::ForEach(const std::function<bool(const RegFileEntry&)>& visit) const {
  RegFileEntry key;
  for (const RegFileSection& section : sections_) {
    key.kind = section.kind();
    key.line = section.line();
    key.keyPath = section.keyPath();
    if (!visit(key) || !section.ForEachValue(visit)) return false;
  }
  return true;
}

}  // namespace zorvamx::tools
