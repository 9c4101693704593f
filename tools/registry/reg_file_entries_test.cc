#include "registry/reg_file_entries.h"

#include <gtest/gtest.h>

namespace zorvamx::tools {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = RegFileEntry::Kind;

RegFileEntry Value(Kind kind, int line, std::wstring name, uint32_t type, Bytes bytes) {
  RegFileEntry entry;
  entry.kind = kind;
  entry.line = line;
  entry.valueName = std::move(name);
  entry.type = type;
  entry.bytes = std::move(bytes);
  return entry;
}

void ExpectSame(const RegFileEntry& got, const RegFileEntry& want, const std::wstring& key) {
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.line, want.line);
  EXPECT_EQ(got.keyPath, key);
  EXPECT_EQ(got.valueName, want.valueName);
  EXPECT_EQ(got.type, want.type);
  EXPECT_EQ(got.bytes, want.bytes);
}

// Names of one byte a character and of whole characters, data of every
// size up to past a block's, each read back as it was given.
TEST(RegFileSection, GivesBackEachValueAsAdded) {
  std::vector<RegFileEntry> values = {
      Value(Kind::kSetValue, 3, L"", 1, {'x', 0, 0, 0}),
      Value(Kind::kSetValue, 4, L"Caf\u00e9", 4, {1, 0, 0, 0}),
      Value(Kind::kDeleteValue, 5, L"Gone", 0, {}),
      Value(Kind::kSetValue, 6, L"\u20ac \U0001F50A", 3, Bytes(300, 0xab)),
      Value(Kind::kSetValue, 700000, L"big", 0xffffffff, Bytes(70000, 0x5a)),
      Value(Kind::kSetValue, 8, L"after", 3, {}),
  };
  for (int i = 0; i < 2000; ++i) {
    values.push_back(Value(Kind::kSetValue, 9 + i, L"V" + std::to_wstring(i), 4,
                           Bytes(static_cast<size_t>(i % 40), static_cast<uint8_t>(i))));
  }
  RegFileSection section(Kind::kCreateKey, 2, L"A\\B");
  for (const RegFileEntry& value : values) section.AddValue(value);
  ASSERT_EQ(section.valueCount(), values.size());
  size_t at = 0;
  EXPECT_TRUE(section.ForEachValue([&](const RegFileEntry& got) {
    ExpectSame(got, values.at(at++), L"A\\B");
    return true;
  }));
  EXPECT_EQ(at, values.size());
}

TEST(RegFileEntries, KeepsEachKeyOnceWithItsValuesInOrder) {
  RegFileEntries entries;
  RegFileEntry key;
  key.line = 3;
  key.keyPath = L"A";
  entries.Add(key);
  RegFileEntry value = Value(Kind::kSetValue, 4, L"a", 4, {1, 0, 0, 0});
  value.keyPath = L"not read";
  entries.Add(value);
  RegFileEntry gone;
  gone.kind = Kind::kDeleteKey;
  gone.line = 6;
  gone.keyPath = L"B";
  entries.Add(gone);

  ASSERT_EQ(entries.sections().size(), 2u);
  EXPECT_EQ(entries.sections()[0].valueCount(), 1u);
  EXPECT_EQ(entries.sections()[1].kind(), Kind::kDeleteKey);
  std::vector<RegFileEntry> seen;
  EXPECT_TRUE(entries.ForEach([&seen](const RegFileEntry& entry) {
    seen.push_back(entry);
    return true;
  }));
  ASSERT_EQ(seen.size(), 3u);
  ExpectSame(seen[0], key, L"A");
  ExpectSame(seen[1], value, L"A");
  ExpectSame(seen[2], gone, L"B");

  // A visit that stops ends the walk there.
  size_t visits = 0;
  EXPECT_FALSE(entries.ForEach([&visits](const RegFileEntry&) { return ++visits < 2; }));
  EXPECT_EQ(visits, 2u);
  entries.Clear();
  EXPECT_TRUE(entries.Empty());
}

}  // namespace
}  // namespace zorvamx::tools
