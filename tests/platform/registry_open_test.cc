// Opening keys: never creating, refusing paths that are not plain names
// below the root, matching names case-insensitively, and honouring access.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scratch_fixture.h"

namespace zorvamx::platform_test {
namespace {

using platform::CreateKey;
using platform::KeyAccess;
using platform::ListSubkeyNames;
using platform::RegistryKey;

using RegistryOpenTest = ScratchTest;

TEST_F(RegistryOpenTest, AbsentKeyDoesNotOpenAndIsNotCreated) {
  for (KeyAccess access : {KeyAccess::kRead, KeyAccess::kWrite}) {
    SCOPED_TRACE(access == KeyAccess::kRead ? "read" : "write");
    EXPECT_FALSE(RegistryKey::Open(Key(L"Absent"), access));
    EXPECT_FALSE(RegistryKey::Open(Key(L"Absent\\Deeper"), access));
  }
  // The base must still be empty after all four attempts, including those for writing, where an
  // open that creates would leave a key behind.
  EXPECT_TRUE(ListSubkeyNames(scratch_.base()).empty());
}

TEST_F(RegistryOpenTest, ExistingKeyOpensForReadingAndWriting) {
  ASSERT_TRUE(CreateKey(Key(L"Present\\Deeper")));
  for (KeyAccess access : {KeyAccess::kRead, KeyAccess::kWrite}) {
    EXPECT_TRUE(RegistryKey::Open(Key(L"Present"), access));
    EXPECT_TRUE(RegistryKey::Open(Key(L"Present\\Deeper"), access));
  }
}

// Each path would reach an existing key if it were read loosely (skipping
// empty parts, treating "." and ".." as folders, stopping at a NUL).
struct RefusedPath {
  const char* label;
  std::wstring relative;  // appended to the base key; "^" stands for the base itself
};

// The length counts 5 characters, the NUL and 6 more. Without it the constructor would stop at the
// NUL and yield Child, an existing key, so the test would no longer cover an embedded NUL.
std::wstring WithNul() { return std::wstring(L"Child\0Hidden", 12); }

class RegistryRefusedPathTest : public ScratchTest,
                                public ::testing::WithParamInterface<RefusedPath> {
 protected:
  // Creates the keys that a loose reading of the paths would reach. If they were absent, the opens
  // would fail for that reason alone and prove nothing.
  void SetUp() override {
    ASSERT_TRUE(CreateKey(Key(L"Child\\Grand")));
    ASSERT_TRUE(CreateKey(Key(L"Other")));
  }
  // Most rows are simply appended to the base key. The ^ form exists because a leading backslash
  // has to come before the base: ^\Child becomes a backslash, the base and then \Child.
  std::wstring Path() const {
    const std::wstring& relative = GetParam().relative;
    if (!relative.empty() && relative[0] == L'^')
      return L"\\" + scratch_.base() + relative.substr(1);
    return scratch_.base() + relative;
  }
};

TEST_P(RegistryRefusedPathTest, OpenFails) {
  for (KeyAccess access : {KeyAccess::kRead, KeyAccess::kWrite}) {
    EXPECT_FALSE(RegistryKey::Open(Path(), access));
  }
}

// Appending a name moves a fault at the end into the middle: \Child\Grand\.. becomes
// \Child\Grand\..\New, which read loosely would create New below Child. The two listings would
// show such a key, or one left by a creation that stopped halfway.
TEST_P(RegistryRefusedPathTest, CreateFailsAndCreatesNothing) {
  EXPECT_FALSE(CreateKey(Path() + L"\\New"));
  EXPECT_EQ(ListSubkeyNames(scratch_.base()), (std::vector<std::wstring>{L"Child", L"Other"}));
  EXPECT_EQ(ListSubkeyNames(Key(L"Child")), std::vector<std::wstring>{L"Grand"});
}

INSTANTIATE_TEST_SUITE_P(Paths, RegistryRefusedPathTest,
                         ::testing::Values(RefusedPath{"DotDot", L"\\Child\\..\\Other"},
                                           RefusedPath{"DotDotAtEnd", L"\\Child\\Grand\\.."},
                                           RefusedPath{"Dot", L"\\.\\Child"},
                                           RefusedPath{"DotAtEnd", L"\\Child\\."},
                                           RefusedPath{"EmptyComponent", L"\\\\Child"},
                                           RefusedPath{"TrailingBackslash", L"\\Child\\"},
                                           RefusedPath{"LeadingBackslash", L"^\\Child"},
                                           RefusedPath{"EmbeddedNul", L"\\" + WithNul()}),
                         [](const ::testing::TestParamInfo<RefusedPath>& info) {
                           return info.param.label;
                         });

TEST_F(RegistryOpenTest, PathClimbingOutOfTheRootAndBackDoesNotOpen) {
  // Where the root is a folder, ".." and its name lead back to it.
  std::wstring root = platform::DescribeRoot();
  // Accepts either separator, as the root may be a folder path: a root of /tmp/reg gives reg. With
  // no separator, npos + 1 wraps to 0 and the whole string is used.
  std::wstring rootName = root.substr(root.find_last_of(L"/\\") + 1);
  EXPECT_FALSE(RegistryKey::Open(L"..\\" + rootName + L"\\" + scratch_.base(), KeyAccess::kRead));
  EXPECT_FALSE(RegistryKey::Open(L"..", KeyAccess::kRead));
}

TEST_F(RegistryOpenTest, SlashIsPartOfANameNotASeparator) {
  ASSERT_TRUE(CreateKey(Key(L"a\\b")));
  // The key a\b exists, so this open would succeed if the slash were taken as a separator.
  EXPECT_FALSE(RegistryKey::Open(Key(L"a/b"), KeyAccess::kRead));

  ASSERT_TRUE(CreateKey(Key(L"c/d")));
  EXPECT_TRUE(RegistryKey::Open(Key(L"c/d"), KeyAccess::kRead));
  // The slash in c/d must not have created a parent key named c.
  EXPECT_FALSE(RegistryKey::Open(Key(L"c"), KeyAccess::kRead));
  EXPECT_EQ(ListSubkeyNames(scratch_.base()), (std::vector<std::wstring>{L"a", L"c/d"}));
  EXPECT_TRUE(ListSubkeyNames(Key(L"c/d")).empty());
}

TEST_F(RegistryOpenTest, KeyNamesMatchInAnyCaseAndKeepTheirSpelling) {
  ASSERT_TRUE(CreateKey(Key(L"MixedCase\\Inner")));
  EXPECT_TRUE(RegistryKey::Open(Key(L"mixedcase\\INNER"), KeyAccess::kRead));
  EXPECT_TRUE(RegistryKey::Open(Key(L"MIXEDCASE"), KeyAccess::kWrite));
  // Creating with another spelling finds the existing key.
  ASSERT_TRUE(CreateKey(Key(L"MIXEDCASE\\inner\\New")));
  // A single entry shows that the second CreateKey made no twin under the other spelling, and that
  // the first spelling was kept.
  EXPECT_EQ(ListSubkeyNames(scratch_.base()), std::vector<std::wstring>{L"MixedCase"});
  EXPECT_EQ(ListSubkeyNames(Key(L"mixedcase")), std::vector<std::wstring>{L"Inner"});
  EXPECT_EQ(ListSubkeyNames(Key(L"mixedcase\\inner")), std::vector<std::wstring>{L"New"});
}

TEST_F(RegistryOpenTest, SubkeysAreListedCaseInsensitivelySorted) {
  for (const wchar_t* name : {L"beta", L"Alpha", L"gamma", L"BETA2", L"alpha2"}) {
    ASSERT_TRUE(CreateKey(Key(name)));
  }
  // Plain character order would put BETA2 before alpha2, since capitals come first. Ignoring case,
  // beta comes before BETA2 because it is the shorter of two names that otherwise match.
  EXPECT_EQ(ListSubkeyNames(scratch_.base()),
            (std::vector<std::wstring>{L"Alpha", L"alpha2", L"beta", L"BETA2", L"gamma"}));
}

TEST_F(RegistryOpenTest, AccessIsThatOfTheOpen) {
  WriteDword(Key(L"K"), L"V", 1);
  RegistryKey reader = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  RegistryKey writer = RegistryKey::Open(Key(L"K"), KeyAccess::kWrite);
  ASSERT_TRUE(reader);
  ASSERT_TRUE(writer);
  EXPECT_FALSE(reader.SetDword(L"V", 2));
  EXPECT_TRUE(writer.SetDword(L"V", 3));

  uint32_t value = 0, size = sizeof value;
  // Write access does not include reading: both this query and the change request below must be
  // refused, although the value exists.
  EXPECT_FALSE(writer.QueryValue(L"V", nullptr, &value, &size));
  std::unique_ptr<platform::ChangeSignal> event = NewSignal();
  EXPECT_FALSE(writer.RequestChangeNotification(*event));

  // Set again because the refused query was given a pointer to it and may have changed it.
  size = sizeof value;
  ASSERT_TRUE(reader.QueryValue(L"V", nullptr, &value, &size));
  // The reader was opened before the writer stored 3, so a handle must see later changes and not a
  // copy taken when it was opened.
  EXPECT_EQ(value, 3u);
}

// A default-constructed key holds no handle. Each call must report failure, so callers may use a
// key whose open failed without checking it first.
TEST_F(RegistryOpenTest, ClosedKeyRefusesEverything) {
  RegistryKey key;
  EXPECT_FALSE(key.IsOpen());
  uint32_t value = 0, size = sizeof value;
  EXPECT_FALSE(key.QueryValue(L"V", nullptr, &value, &size));
  EXPECT_FALSE(key.SetDword(L"V", 1));
  std::unique_ptr<platform::ChangeSignal> event = NewSignal();
  EXPECT_FALSE(key.RequestChangeNotification(*event));
}

TEST_F(RegistryOpenTest, MovedFromKeyIsClosedAndTheTargetWorks) {
  WriteDword(Key(L"K"), L"V", 7);
  RegistryKey first = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  RegistryKey second = std::move(first);
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): moved-from state is specified
  uint32_t value = 0, size = sizeof value;
  ASSERT_TRUE(second.QueryValue(L"V", nullptr, &value, &size));
  EXPECT_EQ(value, 7u);
}

TEST_F(RegistryOpenTest, HandleOfADeletedKeyNoLongerReadsOrWrites) {
  WriteDword(Key(L"K"), L"V", 1);
  RegistryKey reader = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  RegistryKey writer = RegistryKey::Open(Key(L"K"), KeyAccess::kWrite);
  ASSERT_TRUE(platform::DeleteKeyTree(Key(L"K")));
  // With the name in use again, a handle that looked its key up by name on each call would wrongly
  // reach the new key.
  ASSERT_TRUE(CreateKey(Key(L"K")));  // another key of the same name
  uint32_t value = 0, size = sizeof value;
  EXPECT_FALSE(reader.QueryValue(L"V", nullptr, &value, &size));
  EXPECT_FALSE(writer.SetDword(L"V", 2));
  // The new key must have no values, which shows that the write through the old handle did not
  // land in it.
  EXPECT_TRUE(platform::ListValueNames(Key(L"K")).empty());
}

// Runs in a child without the rights of the test's user.
bool ReadsButCannotWrite(void* context) {
  const std::wstring& key = *static_cast<const std::wstring*>(context);
  RegistryKey reader = RegistryKey::Open(key, KeyAccess::kRead);
  uint32_t value = 0, size = sizeof value;
  bool reads = reader && reader.QueryValue(L"V", nullptr, &value, &size) && value == 1;
  // Tries three ways to write: opening for writing, setting a value through the read handle, and
  // creating a subkey. All must be refused.
  bool writeRefused = !RegistryKey::Open(key, KeyAccess::kWrite) && !reader.SetDword(L"W", 1) &&
                      !CreateKey(key + L"\\Sub");
  return reads && writeRefused;
}

TEST_F(RegistryOpenTest, UserWithoutWriteRightsCannotOpenForWriting) {
  WriteDword(Key(L"Guarded"), L"V", 1);
  std::wstring key = Key(L"Guarded");
  bool supported = false;
  bool result = platform::RunUnprivileged(ReadsButCannotWrite, &key, &supported);
  // Checked before the result, which says nothing about access rights when no child could be run.
  if (!supported) GTEST_SKIP() << "this system cannot run a child as a user with fewer rights";
  EXPECT_TRUE(result) << "the child could not read the key, or could write it";
  // Checks from the parent's side that the child left neither the value W nor the subkey Sub
  // behind.
  EXPECT_EQ(platform::ListValueNames(key), std::vector<std::wstring>{L"V"});
  EXPECT_TRUE(ListSubkeyNames(key).empty());
}

}  // namespace
}  // namespace zorvamx::platform_test
