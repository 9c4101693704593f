// Values: type tags and bytes round-trip, the length rules of a query, and
// case-insensitive names that keep their spelling.
#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/scratch_fixture.h"

namespace zorvamx::platform_test {
namespace {

using platform::KeyAccess;
using platform::ListValueNames;
using platform::RegistryKey;

using RegistryValueTest = ScratchTest;

// One value to write and read back unchanged. The tag and the bytes are chosen apart from each
// other, so a tag need not fit its data: DwordShort puts two bytes under kRegDword and must get
// two bytes back.
struct StoredCase {
  const char* label;
  uint32_t type;
  std::vector<uint8_t> data;
};

class RegistryRoundTripTest : public ScratchTest,
                              public ::testing::WithParamInterface<StoredCase> {};

TEST_P(RegistryRoundTripTest, QueryReturnsTheTypeAndBytesThatWereSet) {
  const StoredCase& stored = GetParam();
  // WriteRaw creates the key when it is missing, so the read-only open below has something to
  // find.
  WriteRaw(Key(L"K"), L"Value", stored.type, stored.data);
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  ASSERT_TRUE(key);
  // The buffer is 16 bytes longer than the data, so the size that comes back must have been set by
  // the query. For DwordLong it goes in as 21 and must come out as 5. The spare bytes also keep
  // the buffer from being empty in the rows without data.
  std::vector<uint8_t> buffer(stored.data.size() + 16, 0xAA);
  uint32_t type = 0xDEAD;
  uint32_t size = static_cast<uint32_t>(buffer.size());
  ASSERT_TRUE(key.QueryValue(L"Value", &type, buffer.data(), &size));
  EXPECT_EQ(type, stored.type);
  // A wrong size has to end the test here, because the resize below trusts it to cut the 0xAA
  // filling off before the bytes are compared.
  ASSERT_EQ(size, stored.data.size());
  buffer.resize(size);
  EXPECT_EQ(buffer, stored.data);
}

// StringEmpty is not an empty value: Utf16 adds a terminator, so two zero bytes are stored, while
// DwordEmpty and BinaryEmpty store none. MultiString is spelled by hand as the units a, NUL, b,
// NUL, NUL. The labels become test names, so they must be unique and made of letters and digits.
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
  // False means that no value is written, which differs from an empty `stored` with true: that is
  // a value of length zero, and a query for it succeeds.
  bool present;
  platform::QueryStatus status;
  // Compared only when the status is kOk, so the rows for kMoreData and kAbsent leave it empty.
  std::vector<uint8_t> bufferAfter;
};

class RegistryLengthTest : public ScratchTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(RegistryLengthTest, QueryHonoursTheBufferSizeAndSaysWhyItFailed) {
  const LengthCase& c = GetParam();
  // The Absent row writes nothing, so without this the open would fail for want of a key and the
  // missing value would never be queried.
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  if (c.present) WriteRaw(Key(L"K"), L"V", platform::kRegDword, c.stored);
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  ASSERT_TRUE(key);
  uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  platform::ValueQuery result = key.QueryValue(L"V", buffer, sizeof buffer);
  EXPECT_EQ(result.status, c.status);
  // A buffer that is too small still learns the full length: LongerNeedsMore has room for 4 bytes
  // and must be told 5. Only kAbsent has no size to check.
  if (c.status == platform::QueryStatus::kOk || c.status == platform::QueryStatus::kMoreData) {
    EXPECT_EQ(result.size, c.stored.size());
  }
  if (c.status == platform::QueryStatus::kOk) {
    EXPECT_EQ(result.type, platform::kRegDword);
    // All four bytes are compared, not just the stored ones, so a query that cleared or padded the
    // rest would fail: storing {7} must leave 7, 0xAA, 0xAA, 0xAA.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), c.bufferAfter);
  }
  // The registry's own form agrees, and tells the length too.
  uint32_t size = sizeof buffer;
  // In this form `size` is both the room given and the length returned. For MuchLongerNeedsMore it
  // goes in as 4 and comes out as 3000, although the call itself returns false.
  EXPECT_EQ(key.QueryValue(L"V", nullptr, buffer, &size), c.status == platform::QueryStatus::kOk);
  if (c.present) {
    EXPECT_EQ(size, c.stored.size());
  }
  // Without a buffer, a query tells the length of any value that is there.
  platform::ValueQuery length = key.QueryValue(L"V", nullptr, 0);
  // The result counts as true when the value is there, whatever its length, so the row with an
  // empty value must give true and a size of 0.
  EXPECT_EQ(static_cast<bool>(length), c.present);
  if (c.present) {
    EXPECT_EQ(length.size, c.stored.size());
  }
}

using platform::QueryStatus;

// Lengths 0, 1, 2 and 4 fit the buffer and 5 is the first that does not. The row of 3000 bytes
// repeats that outcome for a value far beyond the buffer.
INSTANTIATE_TEST_SUITE_P(
    Lengths, RegistryLengthTest,
    ::testing::Values(
        LengthCase{"Exact", {1, 2, 3, 4}, true, QueryStatus::kOk, {1, 2, 3, 4}},
        LengthCase{"OneByteFillsOnlyTheFirst", {7}, true, QueryStatus::kOk, {7, 0xAA, 0xAA, 0xAA}},
        LengthCase{
            "TwoBytesFillOnlyTheFirstTwo", {7, 8}, true, QueryStatus::kOk, {7, 8, 0xAA, 0xAA}},
        LengthCase{"EmptyLeavesTheBuffer", {}, true, QueryStatus::kOk, {0xAA, 0xAA, 0xAA, 0xAA}},
        LengthCase{"LongerNeedsMore", {1, 2, 3, 4, 5}, true, QueryStatus::kMoreData, {}},
        LengthCase{
            "MuchLongerNeedsMore", std::vector<uint8_t>(3000, 9), true, QueryStatus::kMoreData, {}},
        LengthCase{"Absent", {}, false, QueryStatus::kAbsent, {}}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.label; });

// Names fold as the Windows registry folds them: each UTF-16 unit to its
// simple uppercase, whatever the locale. Characters whose uppercase is
// longer than one unit, and characters outside the Basic Multilingual Plane,
// match only themselves.
struct FoldCase {
  const char* label;
  std::wstring stored;
  std::wstring asked;
  bool same;
};

class RegistryNameFoldTest : public ScratchTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(RegistryNameFoldTest, ValuesAndKeysMatchAsOnWindows) {
  const FoldCase& c = GetParam();
  // The same text names both the subkey and the value in it, so each row tests the folding of key
  // names and of value names at once.
  WriteDword(Key(L"K\\" + c.stored), c.stored, 1);
  RegistryKey key = RegistryKey::Open(Key(L"K\\" + c.asked), KeyAccess::kRead);
  EXPECT_EQ(static_cast<bool>(key), c.same);
  // The key is opened again in its stored spelling, because in the rows that must not match the
  // open above gave no key, and the value lookup needs one in order to report kAbsent.
  key = RegistryKey::Open(Key(L"K\\" + c.stored), KeyAccess::kRead);
  uint32_t value = 0;
  EXPECT_EQ(key.QueryValue(c.asked, &value, sizeof value).status,
            c.same ? QueryStatus::kOk : QueryStatus::kAbsent);
  // Writing in the other spelling rewrites the value, or adds one.
  WriteDword(Key(L"K\\" + c.stored), c.asked, 2);
  std::vector<std::wstring> names = platform::ListValueNames(Key(L"K\\" + c.stored));
  if (c.same) {
    // The second write must not rename the value: for Latin1 the one name listed is still the
    // spelling that was written first.
    EXPECT_EQ(names, std::vector<std::wstring>{c.stored});
  } else {
    // Only the count is checked here, so these rows do not depend on how the two names sort.
    EXPECT_EQ(names.size(), 2u);
  }
}

// In YWithDiaeresis the lowercase is U+00FF but its uppercase is U+0178, so folding within Latin-1
// alone would miss the match. The sharp s has the two-letter uppercase SS and so must not match
// it. U+10400 and U+10428 are a case pair in Unicode, yet they have to stay two names.
INSTANTIATE_TEST_SUITE_P(
    Names, RegistryNameFoldTest,
    ::testing::Values(FoldCase{"Latin1", L"\u00c4rger", L"\u00e4RGER", true},
                      FoldCase{"YWithDiaeresis", L"\u0178", L"\u00ff", true},
                      FoldCase{"LatinExtended", L"\u0141\u00f3d\u017a", L"\u0142\u00d3D\u0179",
                               true},
                      FoldCase{"Greek", L"\u03a9mega", L"\u03c9MEGA", true},
                      FoldCase{"Cyrillic", L"\u0416\u0443\u043a", L"\u0436\u0423\u041a", true},
                      FoldCase{"Fullwidth", L"\uff21", L"\uff41", true},
                      FoldCase{"SharpSIsNotSS", L"Stra\u00dfe", L"STRASSE", false},
                      FoldCase{"DifferentLetters", L"\u00c4", L"A", false},
                      FoldCase{"OutsideTheBmp", L"\U00010400", L"\U00010428", false}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return info.param.label; });

// A lookup in another spelling scans the key's folder: it must go on past
// the entries that do not match, wherever the folder lists the one asked.
// The values are written by another process, so that this one first looks
// in the folder once it holds them all (a folder it has looked in is kept
// current by a watch, not scanned again).
struct OtherSpellingCase {
  const char* label;
  bool values;  // else subkeys
};

class RegistryOtherSpellingTest : public ScratchTest,
                                  public ::testing::WithParamInterface<OtherSpellingCase> {};

TEST_P(RegistryOtherSpellingTest, EveryEntryOfAKeyIsFoundInAnotherSpelling) {
  const std::vector<std::wstring> names = {L"Alpha", L"Bravo", L"Charlie",
                                           L"Delta", L"Echo",  L"Foxtrot"};
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  for (const std::wstring& name : names) {
    if (GetParam().values) {
      zorvamx::testing::RunWriter({L"set", Key(L"K"), name, L"1"});
    } else {
      ASSERT_TRUE(platform::CreateKey(Key(L"K\\" + name)));
    }
  }
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  ASSERT_TRUE(key);
  for (const std::wstring& name : names) {
    std::wstring asked = name;
    for (wchar_t& c : asked) c = static_cast<wchar_t>(std::towupper(c));
    if (GetParam().values) {
      uint32_t value = 0;
      EXPECT_EQ(key.QueryValue(asked, &value, sizeof value).status, QueryStatus::kOk) << asked;
    } else {
      EXPECT_TRUE(RegistryKey::Open(Key(L"K\\" + asked), KeyAccess::kRead)) << asked;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegistryOtherSpellingTest,
                         ::testing::Values(OtherSpellingCase{"Values", true},
                                           OtherSpellingCase{"Subkeys", false}),
                         [](const ::testing::TestParamInfo<OtherSpellingCase>& info) {
                           return info.param.label;
                         });

TEST_F(RegistryValueTest, SetDwordStoresFourLittleEndianBytes) {
  WriteDword(Key(L"K"), L"V", 0x01020304);
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  // Eight bytes of room for a four-byte value, so a size of 4 can only come from the query.
  uint8_t bytes[8] = {};
  uint32_t type = 0, size = sizeof bytes;
  ASSERT_TRUE(key.QueryValue(L"V", &type, bytes, &size));
  EXPECT_EQ(type, platform::kRegDword);
  ASSERT_EQ(size, 4u);
  // The lowest byte comes first: 0x01020304 is stored as 4, 3, 2, 1.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
}

TEST_F(RegistryValueTest, RewritingReplacesTypeAndData) {
  // The old value is longer than the new one, so a rewrite that left its tail behind would show as
  // a size of 6 instead of 4.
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
  // The value starts at 7, which neither write stores, so the 0 read below must be the result of
  // the second write.
  uint32_t value = 7, size = sizeof value;
  ASSERT_TRUE(key.QueryValue(L"zorvamainenabled", nullptr, &value, &size));
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(platform::DeleteValue(Key(L"K"), L"zorvaMAINenabled"));
  EXPECT_TRUE(ListValueNames(Key(L"K")).empty());
}

TEST_F(RegistryValueTest, UnusualNamesAreNamesOnly) {
  // Names that would mean something to a file system or a parser.
  const std::vector<std::wstring> names = {L"a/b", L".hidden",     L"..",         L"%2F",
                                           L"@",   L"back\\slash", L"with space", L"\u00c4rger"};
  for (size_t i = 0; i < names.size(); ++i) {
    // Each name gets its own number, from 100 to 107, so two names that ended up in one place
    // would show as a wrong number as well as a short list.
    WriteDword(Key(L"K"), names[i], static_cast<uint32_t>(i + 100));
  }
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  for (size_t i = 0; i < names.size(); ++i) {
    uint32_t value = 0, size = sizeof value;
    EXPECT_TRUE(key.QueryValue(names[i], nullptr, &value, &size)) << i;
    EXPECT_EQ(value, i + 100) << i;
  }
  EXPECT_EQ(ListValueNames(Key(L"K")).size(), names.size());
  // Neither the slash nor the backslash in a value name may split it: `a/b` makes no subkey, and
  // the queries below find no value called `a` or `b`.
  EXPECT_TRUE(platform::ListSubkeyNames(Key(L"K")).empty());
  uint32_t value = 0, size = sizeof value;
  EXPECT_FALSE(key.QueryValue(L"a", nullptr, &value, &size));
  EXPECT_FALSE(key.QueryValue(L"b", nullptr, &value, &size));
}

TEST_F(RegistryValueTest, NameWithNulIsRefused) {
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  RegistryKey writer = RegistryKey::Open(Key(L"K"), KeyAccess::kWrite);
  // The length is given because the literal would otherwise end at its NUL; the name is V, NUL, x.
  std::wstring name(L"V\0x", 3);
  EXPECT_FALSE(writer.SetDword(name, 1));
  EXPECT_TRUE(ListValueNames(Key(L"K")).empty());
  // With a plain V in place, a lookup that cut the name at its NUL would find it and succeed, so
  // the query below must fail even now.
  WriteDword(Key(L"K"), L"V", 1);
  RegistryKey reader = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  uint32_t value = 0, size = sizeof value;
  EXPECT_FALSE(reader.QueryValue(name, nullptr, &value, &size));
}

TEST_F(RegistryValueTest, ValuesAreListedCaseInsensitivelySorted) {
  for (const wchar_t* name : {L"b", L"A", L"c", L"a2", L"B1"}) WriteDword(Key(L"K"), name, 1);
  // Comparing by character code would put B1 before a2, since capitals come first there. Ignoring
  // case, B1 follows b as the longer name. A missing key lists like an empty one, without an
  // error.
  EXPECT_EQ(ListValueNames(Key(L"K")), (std::vector<std::wstring>{L"A", L"a2", L"b", L"B1", L"c"}));
  EXPECT_TRUE(ListValueNames(Key(L"Absent")).empty());
}

TEST_F(RegistryValueTest, DeleteValueTellsWhetherTheValueExisted) {
  WriteDword(Key(L"K"), L"V", 1);
  EXPECT_TRUE(platform::DeleteValue(Key(L"K"), L"V"));
  EXPECT_FALSE(platform::DeleteValue(Key(L"K"), L"V"));
  // A missing key gives the same answer as a missing value.
  EXPECT_FALSE(platform::DeleteValue(Key(L"Absent"), L"V"));
}

TEST_F(RegistryValueTest, DeleteKeyTreeRemovesEverythingBelow) {
  WriteDword(Key(L"Tree\\A\\B"), L"V", 1);
  WriteDword(Key(L"Tree"), L"W", 1);
  WriteDword(Key(L"Sibling"), L"V", 1);
  // The tree is named in another case than it was made in, so deletion has to match key names as
  // opening does.
  EXPECT_TRUE(platform::DeleteKeyTree(Key(L"tree")));
  EXPECT_FALSE(RegistryKey::Open(Key(L"Tree"), KeyAccess::kRead));
  EXPECT_EQ(platform::ListSubkeyNames(scratch_.base()), std::vector<std::wstring>{L"Sibling"});
  // Unlike DeleteValue, this reports success when there is nothing to delete, so callers can't
  // learn from it whether the tree existed.
  EXPECT_TRUE(platform::DeleteKeyTree(Key(L"Tree")));  // already gone
}

}  // namespace
}  // namespace zorvamx::platform_test

namespace zorvamx::platform_test {
namespace {

TEST_F(RegistryValueTest, WalkVisitsEachKeyBeforeItsSubkeysInListedOrder) {
  WriteDword(Key(L"Top"), L"b", 2);
  WriteRaw(Key(L"Top"), L"A", platform::kRegBinary, std::vector<uint8_t>(300, 7));
  WriteDword(Key(L"Top\\beta\\Inner"), L"V", 3);
  ASSERT_TRUE(platform::CreateKey(Key(L"Top\\Alpha")));
  std::vector<std::wstring> visited;
  std::vector<std::vector<std::wstring>> names;
  bool walked = platform::WalkKeyTree(
      Key(L"Top"), [&](const std::wstring& path, const std::vector<platform::ListedValue>& values) {
        // The base differs from run to run, so it is cut off to leave paths that can be compared
        // with fixed text, such as \Top\Alpha.
        visited.push_back(path.substr(scratch_.base().size()));
        names.emplace_back();
        for (const platform::ListedValue& value : values) names.back().push_back(value.name);
        if (path == Key(L"Top")) {
          // A failed ASSERT leaves only this callback, not the test: the walk goes on and the
          // checks after it still run. It does keep values[0] and values[1] from being read when
          // they are not there.
          ASSERT_EQ(values.size(), 2u);
          EXPECT_EQ(values[0].data, std::vector<uint8_t>(300, 7));
          EXPECT_EQ(values[0].type, platform::kRegBinary);
          EXPECT_EQ(values[1].data, (std::vector<uint8_t>{2, 0, 0, 0}));
        }
      });
  EXPECT_TRUE(walked);
  // Inner follows beta directly, as a key's subtree comes right after it. Alpha comes before beta
  // although it was created later.
  EXPECT_EQ(visited, (std::vector<std::wstring>{L"\\Top", L"\\Top\\Alpha", L"\\Top\\beta",
                                                L"\\Top\\beta\\Inner"}));
  // Keys without values are visited too, with an empty list: Alpha was created empty, and beta
  // exists only because Inner was written below it.
  EXPECT_EQ(names, (std::vector<std::vector<std::wstring>>{{L"A", L"b"}, {}, {}, {L"V"}}));
  EXPECT_FALSE(platform::WalkKeyTree(
      Key(L"Absent"), [](const std::wstring&, const std::vector<platform::ListedValue>&) {}));
}

}  // namespace
}  // namespace zorvamx::platform_test
