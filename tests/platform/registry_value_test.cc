// Values: type tags and bytes round-trip, the length rules of a query, and
// case-insensitive names that keep their spelling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/scratch_fixture.h"

namespace zorvamx::platform_test {
namespace {

using platform::KeyAccess;
using platform::ListValueNames;
using platform::RegistryKey;

using RegistryValueTest = ScratchTest;

struct StoredCase {
  const char* label;
  uint32_t type;
  std::vector<uint8_t> data;
};

class RegistryRoundTripTest : public ScratchTest,
                              public ::testing::WithParamInterface<StoredCase> {};

TEST_P(RegistryRoundTripTest, QueryReturnsTheTypeAndBytesThatWereSet) {
  const StoredCase& stored = GetParam();
  WriteRaw(Key(L"K"), L"Value", stored.type, stored.data);
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  ASSERT_TRUE(key);
  std::vector<uint8_t> buffer(stored.data.size() + 16, 0xAA);
  uint32_t type = 0xDEAD;
  uint32_t size = static_cast<uint32_t>(buffer.size());
  ASSERT_TRUE(key.QueryValue(L"Value", &type, buffer.data(), &size));
  EXPECT_EQ(type, stored.type);
  ASSERT_EQ(size, stored.data.size());
  buffer.resize(size);
  EXPECT_EQ(buffer, stored.data);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RegistryRoundTripTest,
    ::testing::Values(
        StoredCase{"Dword", platform::kRegDword, {0x78, 0x56, 0x34, 0x12}},
        StoredCase{"DwordShort", platform::kRegDword, {0x01, 0x02}},
        StoredCase{"DwordLong", platform::kRegDword, {1, 2, 3, 4, 5}},
        StoredCase{"DwordEmpty", platform::kRegDword, {}},
        StoredCase{"Qword", platform::kRegQword, {1, 2, 3, 4, 5, 6, 7, 0x80}},
        StoredCase{"Binary", platform::kRegBinary, {0x00, 0xFF, 0x10, 0x0A, 0x22}},
        StoredCase{"BinaryEmpty", platform::kRegBinary, {}},
        StoredCase{"None", platform::kRegNone, {0x42}},
        StoredCase{"String", platform::kRegSz, Utf16(u"C:\\Path \"quoted\" \u00e9\u20ac")},
        StoredCase{"StringEmpty", platform::kRegSz, Utf16(u"")},
        StoredCase{"StringWithNewline", platform::kRegSz, Utf16(u"line\nnext")},
        StoredCase{"ExpandString", platform::kRegExpandSz, Utf16(u"%TEMP%\\x")},
        StoredCase{"MultiString", platform::kRegMultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        StoredCase{"UnnamedType", 0x1234, {9, 8, 7}}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return info.param.label; });

// A query into a 4-byte buffer preset to 0xAAAAAAAA.
struct LengthCase {
  const char* label;
  std::vector<uint8_t> stored;
  bool present;
  bool succeeds;
  std::vector<uint8_t> buffer_after;
};

class RegistryLengthTest : public ScratchTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(RegistryLengthTest, QueryHonoursTheBufferSize) {
  const LengthCase& c = GetParam();
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  if (c.present) WriteRaw(Key(L"K"), L"V", platform::kRegDword, c.stored);
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  ASSERT_TRUE(key);
  uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  uint32_t size = sizeof buffer;
  uint32_t type = 0;
  EXPECT_EQ(key.QueryValue(L"V", &type, buffer, &size), c.succeeds);
  if (c.succeeds) {
    EXPECT_EQ(size, c.stored.size());
    EXPECT_EQ(type, platform::kRegDword);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), c.buffer_after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RegistryLengthTest,
    ::testing::Values(
        LengthCase{"Exact", {1, 2, 3, 4}, true, true, {1, 2, 3, 4}},
        LengthCase{"OneByteFillsOnlyTheFirst", {7}, true, true, {7, 0xAA, 0xAA, 0xAA}},
        LengthCase{"TwoBytesFillOnlyTheFirstTwo", {7, 8}, true, true, {7, 8, 0xAA, 0xAA}},
        LengthCase{"EmptyLeavesTheBuffer", {}, true, true, {0xAA, 0xAA, 0xAA, 0xAA}},
        LengthCase{"LongerFails", {1, 2, 3, 4, 5}, true, false, {}},
        LengthCase{"AbsentFails", {}, false, false, {}}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.label; });

TEST_F(RegistryValueTest, SetDwordStoresFourLittleEndianBytes) {
  WriteDword(Key(L"K"), L"V", 0x01020304);
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  uint8_t bytes[8] = {};
  uint32_t type = 0, size = sizeof bytes;
  ASSERT_TRUE(key.QueryValue(L"V", &type, bytes, &size));
  EXPECT_EQ(type, platform::kRegDword);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
}

TEST_F(RegistryValueTest, RewritingReplacesTypeAndData) {
  WriteRaw(Key(L"K"), L"V", platform::kRegBinary, {1, 2, 3, 4, 5, 6});
  WriteDword(Key(L"K"), L"V", 9);
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  uint32_t value = 0, type = 0, size = sizeof value;
  ASSERT_TRUE(key.QueryValue(L"V", &type, &value, &size));
  EXPECT_EQ(type, platform::kRegDword);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(value, 9u);
}

TEST_F(RegistryValueTest, ValueNamesMatchInAnyCaseAndKeepTheirSpelling) {
  WriteDword(Key(L"K"), L"ZorvaMainEnabled", 1);
  WriteDword(Key(L"K"), L"ZORVAMAINENABLED", 0);  // rewrites the same value
  EXPECT_EQ(ListValueNames(Key(L"K")), std::vector<std::wstring>{L"ZorvaMainEnabled"});
  RegistryKey key = RegistryKey::Open(Key(L"k"), KeyAccess::kRead);
  uint32_t value = 7, size = sizeof value;
  ASSERT_TRUE(key.QueryValue(L"zorvamainenabled", nullptr, &value, &size));
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(platform::DeleteValue(Key(L"K"), L"zorvaMAINenabled"));
  EXPECT_TRUE(ListValueNames(Key(L"K")).empty());
}

TEST_F(RegistryValueTest, UnusualNamesAreNamesOnly) {
  // Names that would mean something to a file system or a parser.
  const std::vector<std::wstring> names = {L"a/b", L".hidden", L"..", L"%2F", L"@", L"back\\slash",
                                           L"with space", L"\u00c4rger"};
  for (size_t i = 0; i < names.size(); ++i) {
    WriteDword(Key(L"K"), names[i], static_cast<uint32_t>(i + 100));
  }
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  for (size_t i = 0; i < names.size(); ++i) {
    uint32_t value = 0, size = sizeof value;
    EXPECT_TRUE(key.QueryValue(names[i], nullptr, &value, &size)) << i;
    EXPECT_EQ(value, i + 100) << i;
  }
  EXPECT_EQ(ListValueNames(Key(L"K")).size(), names.size());
  EXPECT_TRUE(platform::ListSubkeyNames(Key(L"K")).empty());
  uint32_t value = 0, size = sizeof value;
  EXPECT_FALSE(key.QueryValue(L"a", nullptr, &value, &size));
  EXPECT_FALSE(key.QueryValue(L"b", nullptr, &value, &size));
}

TEST_F(RegistryValueTest, NameWithNulIsRefused) {
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  RegistryKey writer = RegistryKey::Open(Key(L"K"), KeyAccess::kWrite);
  std::wstring name(L"V\0x", 3);
  EXPECT_FALSE(writer.SetDword(name, 1));
  EXPECT_TRUE(ListValueNames(Key(L"K")).empty());
  WriteDword(Key(L"K"), L"V", 1);
  RegistryKey reader = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  uint32_t value = 0, size = sizeof value;
  EXPECT_FALSE(reader.QueryValue(name, nullptr, &value, &size));
}

TEST_F(RegistryValueTest, ValuesAreListedCaseInsensitivelySorted) {
  for (const wchar_t* name : {L"b", L"A", L"c", L"a2", L"B1"}) WriteDword(Key(L"K"), name, 1);
  EXPECT_EQ(ListValueNames(Key(L"K")),
            (std::vector<std::wstring>{L"A", L"a2", L"b", L"B1", L"c"}));
  EXPECT_TRUE(ListValueNames(Key(L"Absent")).empty());
}

TEST_F(RegistryValueTest, DeleteValueTellsWhetherTheValueExisted) {
  WriteDword(Key(L"K"), L"V", 1);
  EXPECT_TRUE(platform::DeleteValue(Key(L"K"), L"V"));
  EXPECT_FALSE(platform::DeleteValue(Key(L"K"), L"V"));
  EXPECT_FALSE(platform::DeleteValue(Key(L"Absent"), L"V"));
}

TEST_F(RegistryValueTest, DeleteKeyTreeRemovesEverythingBelow) {
  WriteDword(Key(L"Tree\\A\\B"), L"V", 1);
  WriteDword(Key(L"Tree"), L"W", 1);
  WriteDword(Key(L"Sibling"), L"V", 1);
  EXPECT_TRUE(platform::DeleteKeyTree(Key(L"tree")));
  EXPECT_FALSE(RegistryKey::Open(Key(L"Tree"), KeyAccess::kRead));
  EXPECT_EQ(platform::ListSubkeyNames(scratch_.base()), std::vector<std::wstring>{L"Sibling"});
  EXPECT_TRUE(platform::DeleteKeyTree(Key(L"Tree")));  // already gone
}

}  // namespace
}  // namespace zorvamx::platform_test
