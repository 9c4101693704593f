// The folder tree behind the Linux registry stand-in: what lands on disk, what a
// hand-edited file means, and where the root folder is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/folder_lock_linux.h"
#include "platform/registry_root_variable.h"
#include "platform/scratch_fixture.h"
#include "platform/text_encoding.h"

namespace zorvamx::platform_test {
namespace {

using platform::KeyAccess;
using platform::RegistryKey;

class RegistryFormatTest : public ScratchTest {
 protected:
  // The folder has to exist before WriteFile is used, because an ofstream makes a missing file but
  // not a missing folder.
  void SetUp() override { ASSERT_TRUE(platform::CreateKey(Key(L"K"))); }

  // The folder of `relative` (ASCII) below the base key.
  std::string Folder(const std::string& relative = "K") const {
    std::string path = scratch_.rootFolder();
    path += '/';
    for (wchar_t c : scratch_.base()) path += c == L'\\' ? '/' : static_cast<char>(c);
    return relative.empty() ? path : path + "/" + relative;
  }
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(Folder() + "/" + name, std::ios::binary) << text;
  }
  std::optional<std::string> ReadFile(const std::string& name) const {
    std::ifstream in(Folder() + "/" + name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Query(const wchar_t* name, uint32_t* type, std::vector<uint8_t>* data) const {
    RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
    data->assign(64, 0);
    uint32_t size = static_cast<uint32_t>(data->size());
    if (!key.QueryValue(name, type, data->data(), &size)) return false;
    data->resize(size);
    return true;
  }
};

// One value in both its forms: the bytes a caller passes and the exact text expected on disk. Each
// case is checked in both directions.
struct FileCase {
  const char* label;
  uint32_t type;
  std::vector<uint8_t> data;
  const char* text;  // the whole file
};

class RegistryFileTextTest : public RegistryFormatTest,
                             public ::testing::WithParamInterface<FileCase> {};

// The second half puts the expected text in place of whatever the library wrote. Reading is thus
// checked against the documented form even when the comparison of the written file has failed.
TEST_P(RegistryFileTextTest, ValueIsStoredAsOneReadableLineAndReadBack) {
  const FileCase& c = GetParam();
  WriteRaw(Key(L"K"), L"V", c.type, c.data);
  EXPECT_EQ(ReadFile("V"), std::string(c.text));
  // And the same text written by hand reads as the same value.
  WriteFile("V", c.text);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(Query(L"V", &type, &data));
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(data, c.data);
}

// The readable form is used only where it can give back the same bytes. Four bytes EF BE AD DE are
// a little-endian number, written 0xdeadbeef, but a DWORD of two bytes becomes hex:01,02. A string
// is quoted when it is whole, terminated UTF-16 with no line break or inner NUL; otherwise its raw
// bytes are listed, terminator included. Types without a name keep their number, as in
// REG_TYPE(4660).
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryFileTextTest,
    ::testing::Values(
        FileCase{"Dword", platform::kRegDword, {1, 0, 0, 0}, "REG_DWORD 0x00000001\n"},
        FileCase{
            "DwordHigh", platform::kRegDword, {0xEF, 0xBE, 0xAD, 0xDE}, "REG_DWORD 0xdeadbeef\n"},
        FileCase{"DwordShort", platform::kRegDword, {1, 2}, "REG_DWORD hex:01,02\n"},
        FileCase{"DwordEmpty", platform::kRegDword, {}, "REG_DWORD hex:\n"},
        FileCase{"Qword",
                 platform::kRegQword,
                 {1, 0, 0, 0, 0, 0, 0, 0x80},
                 "REG_QWORD 0x8000000000000001\n"},
        FileCase{"Binary", platform::kRegBinary, {0, 0xFF, 0x0A}, "REG_BINARY hex:00,ff,0a\n"},
        FileCase{"String", platform::kRegSz, Utf16(u"C:\\a \"b\" \u00e9\u20ac\U0001F600"),
                 "REG_SZ \"C:\\\\a \\\"b\\\" \u00e9\u20ac\U0001F600\"\n"},
        FileCase{"StringEmpty", platform::kRegSz, Utf16(u""), "REG_SZ \"\"\n"},
        FileCase{"ExpandString", platform::kRegExpandSz, Utf16(u"%TEMP%"),
                 "REG_EXPAND_SZ \"%TEMP%\"\n"},
        FileCase{"StringUnterminated", platform::kRegSz, Utf16(u"ab", false),
                 "REG_SZ hex:61,00,62,00\n"},
        FileCase{"StringOddLength", platform::kRegSz, {'a', 0, 0}, "REG_SZ hex:61,00,00\n"},
        FileCase{"StringWithNewline", platform::kRegSz, Utf16(u"a\nb"),
                 "REG_SZ hex:61,00,0a,00,62,00,00,00\n"},
        FileCase{"StringWithNul", platform::kRegSz, Utf16(std::u16string_view(u"a\0b", 3)),
                 "REG_SZ hex:61,00,00,00,62,00,00,00\n"},
        FileCase{"StringLoneSurrogate",
                 platform::kRegSz,
                 {0x00, 0xD8, 0, 0},
                 "REG_SZ hex:00,d8,00,00\n"},
        FileCase{"MultiString",
                 platform::kRegMultiSz,
                 {'a', 0, 0, 0, 0, 0},
                 "REG_MULTI_SZ hex:61,00,00,00,00,00\n"},
        FileCase{
            "NamedTypeWithoutTextForm", 5, {1, 2, 3, 4}, "REG_DWORD_BIG_ENDIAN hex:01,02,03,04\n"},
        FileCase{"UnnamedType", 4660, {7}, "REG_TYPE(4660) hex:07\n"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.label; });

// These texts are accepted but are not what the library writes, so they are checked in the reading
// direction alone: 0x1 reads as one, though the stored form would be 0x00000001.
struct HandCase {
  const char* label;
  const char* text;
  uint32_t type;
  std::vector<uint8_t> data;
};

class RegistryHandEditTest : public RegistryFormatTest,
                             public ::testing::WithParamInterface<HandCase> {};

TEST_P(RegistryHandEditTest, LenientSpellingsRead) {
  WriteFile("V", GetParam().text);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(Query(L"V", &type, &data));
  EXPECT_EQ(type, GetParam().type);
  EXPECT_EQ(data, GetParam().data);
}

// Leading zeros, the last line end, a carriage return, extra spaces and trailing blank lines do
// not matter, nor does the case of hex digits or of the 0x. So 0XABCDEF01 gives the bytes 01 EF CD
// AB. A known type may also be given by number: REG_TYPE(4) is a DWORD.
INSTANTIATE_TEST_SUITE_P(
    Texts, RegistryHandEditTest,
    ::testing::Values(
        HandCase{"ShortNumber", "REG_DWORD 0x1", platform::kRegDword, {1, 0, 0, 0}},
        HandCase{"UpperCaseHex",
                 "REG_DWORD 0XABCDEF01\n",
                 platform::kRegDword,
                 {0x01, 0xEF, 0xCD, 0xAB}},
        HandCase{"WindowsLineEnd", "REG_DWORD 0x2\r\n", platform::kRegDword, {2, 0, 0, 0}},
        HandCase{"TrailingSpace", "REG_DWORD  0x3  \n\n", platform::kRegDword, {3, 0, 0, 0}},
        HandCase{"NumberedDword", "REG_TYPE(4) 0x4", platform::kRegDword, {4, 0, 0, 0}},
        HandCase{"UpperCaseBytes", "REG_BINARY hex:AB,cD", platform::kRegBinary, {0xAB, 0xCD}},
        HandCase{"QuotedText", "REG_SZ \"x\"", platform::kRegSz, {'x', 0, 0, 0}}),
    [](const ::testing::TestParamInfo<HandCase>& info) { return info.param.label; });

class RegistryMalformedTest : public RegistryFormatTest,
                              public ::testing::WithParamInterface<const char*> {};

// One unreadable file must not spoil its neighbours, so a good value is written beside it and read
// after the bad one has failed.
TEST_P(RegistryMalformedTest, ValueIsUnreadableAndTheKeyStillWorks) {
  WriteFile("Bad", GetParam());
  WriteDword(Key(L"K"), L"Good", 5);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  EXPECT_FALSE(Query(L"Bad", &type, &data));
  ASSERT_TRUE(Query(L"Good", &type, &data));
  EXPECT_EQ(data, (std::vector<uint8_t>{5, 0, 0, 0}));
  // Listing goes by the names in the folder and not by what the files hold, so the unreadable
  // value still appears.
  EXPECT_EQ(platform::ListValueNames(Key(L"K")), (std::vector<std::wstring>{L"Bad", L"Good"}));
  // Writing replaces the broken file.
  WriteDword(Key(L"K"), L"Bad", 6);
  ASSERT_TRUE(Query(L"Bad", &type, &data));
  EXPECT_EQ(data, (std::vector<uint8_t>{6, 0, 0, 0}));
}

// The limits of the lenient reading. Type names must match in case, numbers need 0x and must fit:
// nine digits are too many for a DWORD, 17 for a QWORD, and 4294967296 is one past the largest
// 32-bit type. Bytes are pairs of digits with single commas and no spaces. In a string, an escaped
// last quote leaves it open, and the text must be strict UTF-8: c0 af is an overlong slash and ed
// a0 80 a lone surrogate. A second line of content is refused too.
INSTANTIATE_TEST_SUITE_P(
    Texts, RegistryMalformedTest,
    ::testing::Values("", "\n", "REG_DWORD", "REG_DWORD ", "reg_dword 0x1", "REG_DWORD 1",
                      "REG_DWORD 0x", "REG_DWORD 0x123456789", "REG_DWORD 0x-1", "REG_DWORD hex:1",
                      "REG_DWORD hex:01,", "REG_DWORD hex:01,,02", "REG_DWORD hex:0g",
                      "REG_DWORD hex: 01", "REG_BINARY 0x01", "REG_BINARY \"text\"",
                      "REG_QWORD 0x12345678901234567", "REG_BOGUS hex:", "REG_TYPE() hex:",
                      "REG_TYPE(x) hex:", "REG_TYPE(4294967296) hex:", "REG_SZ \"open",
                      "REG_SZ open\"", "REG_SZ \"bad\\escape\"", "REG_SZ \"in\"ner\"",
                      "REG_SZ \"trailing\\\"", "REG_SZ \"\xff\xfe\"", "REG_SZ \"\xc0\xaf\"",
                      "REG_SZ \"\xed\xa0\x80\"", "REG_DWORD 0x1\nREG_DWORD 0x2",
                      "\x00\x01\x02garbage"));

// A slash cannot stand in a file name, and the percent sign is escaped so that unescaping has one
// answer. A dot matters only in front, where it would give a hidden file, the parent folder or a
// temporary name, so ".." becomes "%2E.". The empty name needs some file and gets "@", which is
// why a real leading @ turns into %40 while a later one stays.
TEST_F(RegistryFormatTest, NamesAreEscapedOnlyWhereTheFileSystemNeedsIt) {
  const std::vector<std::pair<std::wstring, std::string>> values = {
      {L"Plain", "Plain"},       {L"a/b", "a%2Fb"},         {L"100%", "100%25"},
      {L".hidden", "%2Ehidden"}, {L"..", "%2E."},           {L"", "@"},
      {L"@home", "%40home"},     {L"mid.dot@", "mid.dot@"}, {L"back\\slash", "back\\slash"},
      {L"\u00c4", "\xc3\x84"}};
  for (const auto& [name, file] : values) {
    SCOPED_TRACE(file);
    WriteDword(Key(L"K"), name, 1);
    EXPECT_TRUE(ReadFile(file).has_value());
  }
  // Only the backslash separates keys, so this makes one subkey named c/d and not a folder d
  // inside c.
  ASSERT_TRUE(platform::CreateKey(Key(L"K\\c/d")));
  struct stat st;
  EXPECT_EQ(stat((Folder() + "/c%2Fd").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The wanted names differ from the stored ones in case. Escaping X/Y and opening that file would
// look for X%2FY and miss x%2Fy, so a lookup has to compare unescaped names without regard to
// case.
TEST_F(RegistryFormatTest, HandMadeEntriesAreFoundByTheirUnescapedNames) {
  ASSERT_EQ(mkdir((Folder() + "/x%2Fy").c_str(), 0755), 0);
  WriteFile("p%25q", "REG_DWORD 0x7\n");
  EXPECT_TRUE(RegistryKey::Open(Key(L"K\\X/Y"), KeyAccess::kRead));
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(Query(L"P%Q", &type, &data));
  EXPECT_EQ(data, (std::vector<uint8_t>{7, 0, 0, 0}));
}

// The second write must find the file made by the first under its other spelling. Two files would
// otherwise answer to one name, and a reader could get the old data.
TEST_F(RegistryFormatTest, RewriteInOtherCaseKeepsTheStoredFile) {
  WriteDword(Key(L"K"), L"MixedName", 1);
  WriteDword(Key(L"K"), L"MIXEDNAME", 2);
  EXPECT_EQ(ReadFile("MixedName"), std::string("REG_DWORD 0x00000002\n"));
  EXPECT_FALSE(ReadFile("MIXEDNAME").has_value());
}

// One request serves the whole test. That it is still pending at the end, and then signalled,
// shows that the quiet wait before was not due to a watch that had stopped working.
TEST_F(RegistryFormatTest, TemporaryFilesAreInvisibleAndSilent) {
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  std::unique_ptr<platform::ChangeSignal> event = NewSignal();
  ASSERT_TRUE(key.RequestChangeNotification(*event));
  WriteFile(".tmp-by-hand", "REG_DWORD 0x1\n");
  // Making the file and moving it within the folder are different events to a watcher, and neither
  // may count while both names start with .tmp-.
  ASSERT_EQ(rename((Folder() + "/.tmp-by-hand").c_str(), (Folder() + "/.tmp-renamed").c_str()), 0);
  EXPECT_EQ(event->WaitFor(kQuietMs), platform::WaitResult::kTimedOut);
  EXPECT_TRUE(platform::ListValueNames(Key(L"K")).empty());
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // The file holds a well-formed DWORD, so it is the name that hides it. A value really called
  // .tmp-renamed would be stored with its leading dot escaped.
  EXPECT_FALSE(Query(L".tmp-renamed", &type, &data));
  // A value file made by hand is a change.
  WriteFile("ByHand", "REG_DWORD 0x1\n");
  EXPECT_EQ(event->WaitFor(kSignalMs), platform::WaitResult::kSignalled);
}

TEST_F(RegistryFormatTest, WritesLeaveNoTemporaryFiles) {
  for (uint32_t i = 0; i < 20; ++i) WriteDword(Key(L"K"), L"V", i);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    std::string name = entry.path().filename().string();
    if (name != platform::standin::kLockFileName) names.push_back(name);  // the writers' lock
  }
  EXPECT_EQ(names, std::vector<std::string>{"V"});
}

// The links point to a real key and a real value, both readable under their own names, so a
// refusal can only come from the link itself.
TEST_F(RegistryFormatTest, SymbolicLinksAreNeitherKeysNorValues) {
  WriteDword(Key(L"Target"), L"V", 1);
  ASSERT_EQ(symlink((Folder("Target")).c_str(), (Folder() + "/LinkedKey").c_str()), 0);
  ASSERT_EQ(symlink((Folder("Target") + "/V").c_str(), (Folder() + "/LinkedValue").c_str()), 0);
  EXPECT_FALSE(RegistryKey::Open(Key(L"K\\LinkedKey"), KeyAccess::kRead));
  uint32_t type = 0;
  std::vector<uint8_t> data;
  EXPECT_FALSE(Query(L"LinkedValue", &type, &data));
  EXPECT_TRUE(platform::ListValueNames(Key(L"K")).empty());
  EXPECT_TRUE(platform::ListSubkeyNames(Key(L"K")).empty());
}

TEST_F(RegistryFormatTest, EntriesAreReadableByAllWhateverTheUmask) {
  // With this mask a plain mkdir with 0755 would give 0700 and a file made with 0644 would get
  // 0600, so the modes expected below need the library to set them itself. The mask belongs to the
  // whole process and is put back before the checks, which may leave the test early.
  mode_t previous = umask(077);
  WriteDword(Key(L"K\\New"), L"V", 1);
  umask(previous);
  struct stat folder, file;
  ASSERT_EQ(stat(Folder("K/New").c_str(), &folder), 0);
  ASSERT_EQ(stat((Folder("K/New") + "/V").c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0755u);
  EXPECT_EQ(file.st_mode & 0777, 0644u);
}

// A value is a file and a subkey a folder in the same parent folder, so one exact name cannot
// serve both, as it can in a Windows registry. The write fails and the subkey stays.
TEST_F(RegistryFormatTest, ValueCannotTakeTheExactNameOfASubkey) {
  ASSERT_TRUE(platform::CreateKey(Key(L"K\\Both")));
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kWrite);
  EXPECT_FALSE(key.SetDword(L"Both", 1));
  EXPECT_TRUE(RegistryKey::Open(Key(L"K\\Both"), KeyAccess::kRead));
}

TEST_F(RegistryFormatTest, PendingRequestIsSignalledWhenItsKeyIsDeleted) {
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  std::unique_ptr<platform::ChangeSignal> event = NewSignal();
  ASSERT_TRUE(key.RequestChangeNotification(*event));
  ASSERT_TRUE(platform::DeleteKeyTree(Key(L"K")));  // empty: nothing inside changes
  EXPECT_EQ(event->WaitFor(kSignalMs), platform::WaitResult::kSignalled);
  // The handle is still held, but its key is gone and can have no further change, so a new request
  // is refused at once.
  EXPECT_FALSE(key.RequestChangeNotification(*event));
}

TEST_F(RegistryFormatTest, RootFollowsTheVariableAtEachOpen) {
  std::wstring base = scratch_.base();
  {
    platform::ScratchRegistry other;  // points the variable elsewhere
    EXPECT_FALSE(RegistryKey::Open(Key(L"K"), KeyAccess::kRead));
    // Shows that the other root works, so the failed open above means that K is not there and not
    // that the root is unusable.
    EXPECT_TRUE(RegistryKey::Open(other.base(), KeyAccess::kRead));
  }
  // Succeeds only because the end of the scope has put the variable back to this test's own root.
  EXPECT_TRUE(RegistryKey::Open(Key(L"K"), KeyAccess::kRead));
}

// Sets or clears environment variables for one scope.
class ScopedEnv {
 public:
  // A null value removes the variable, while an empty string sets it to nothing; the root cases
  // below need both.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before the change, since setenv and unsetenv may make the pointer from getenv
    // invalid.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer, so the name must outlive this object; callers pass literals.
  const char* name_;
  // Empty when the variable was not set, which differs from set but empty, so the destructor knows
  // whether to restore or remove it.
  std::optional<std::string> old_;
};

TEST(RegistryRootTest, DefaultRootNeedsNoSetup) {
  struct RootCase {
    const char* root;
    const char* state;
    const char* home;
    std::string expected;
  };
  ScopedEnv temp("TMPDIR", "/nonexistent-temp");
  const std::string fallback = "/nonexistent-temp/zorvamx-registry-" + std::to_string(getuid());
  const std::vector<RootCase> cases = {
      {"/chosen", "/state", "/home/u", "/chosen"},
      {nullptr, "/state", "/home/u", "/state/zorvamx/registry"},
      {"", "/state", "/home/u", "/state/zorvamx/registry"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/state/zorvamx/registry"},
      {nullptr, "relative", "/home/u", "/home/u/.local/state/zorvamx/registry"},
      {nullptr, nullptr, "relative", fallback},
      {nullptr, nullptr, nullptr, fallback},
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv root(platform::kRegistryRootVariable, c.root);
    ScopedEnv state("XDG_STATE_HOME", c.state);
    ScopedEnv home("HOME", c.home);
    std::wstring described = platform::DescribeRoot();
    EXPECT_EQ(std::string(described.begin(), described.end()), c.expected);
    EXPECT_EQ(platform::RootProblem(), L"");
  }
}

// A root that moves with the working folder is refused, with a reason, and
// nothing is made where the process happens to run.
TEST(RegistryRootTest, RelativeRootIsRefused) {
  platform::ScratchRegistry scratch;  // a working folder of its own
  std::string work = scratch.rootFolder();
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(work.c_str()), 0);
  {
    ScopedEnv root(platform::kRegistryRootVariable, "relative/registry");
    EXPECT_FALSE(platform::CreateKey(L"SOFTWARE\\New"));
    EXPECT_FALSE(RegistryKey::Open(L"SOFTWARE", KeyAccess::kRead));
    std::wstring problem = platform::RootProblem();
    EXPECT_NE(problem.find(L"ZORVAMX_REGISTRY_ROOT"), std::wstring::npos) << problem.size();
    EXPECT_NE(problem.find(L"relative/registry"), std::wstring::npos);
  }
  struct stat st;
  EXPECT_NE(stat((work + "/relative").c_str(), &st), 0);
  ASSERT_EQ(chdir(previous), 0);
}

// The fallback below the temporary folder, which others share: made private
// when missing, refused when it is not the user's own.
struct FallbackCase {
  const char* label;
  int make;  // 0 nothing, 1 a folder, 2 a link to a folder
  // Used only when make is 1.
  mode_t mode;
  bool foreign;  // owned by another user (needs root)
  bool usable;
};

class RegistryFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(RegistryFallbackTest, IsUsedOnlyWhenPrivate) {
  const FallbackCase& c = GetParam();
  if (c.foreign && geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
  platform::ScratchRegistry scratch;  // a temporary folder of the test's own
  std::string temp = scratch.rootFolder();
  ScopedEnv tmpdir("TMPDIR", temp.c_str());
  ScopedEnv root(platform::kRegistryRootVariable, nullptr);
  ScopedEnv state("XDG_STATE_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  const std::string fallback = temp + "/zorvamx-registry-" + std::to_string(getuid());
  if (c.make == 1) {
    ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
    ASSERT_EQ(chmod(fallback.c_str(), c.mode), 0);
    if (c.foreign) {
      ASSERT_EQ(chown(fallback.c_str(), 65534, 65534), 0);
    }
  } else if (c.make == 2) {
    ASSERT_EQ(mkdir((temp + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((temp + "/elsewhere").c_str(), fallback.c_str()), 0);
  }
  EXPECT_EQ(platform::CreateKey(L"SOFTWARE\\Key"), c.usable);
  EXPECT_EQ(static_cast<bool>(RegistryKey::Open(L"SOFTWARE\\Key", KeyAccess::kRead)), c.usable);
  EXPECT_EQ(platform::RootProblem().empty(), c.usable);
  struct stat st;
  ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
  if (c.usable) {
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
  } else {
    EXPECT_EQ(platform::DescribeRoot(), platform::RootProblem());
    EXPECT_NE(platform::RootProblem().find(platform::WideFromUtf8(fallback)), std::wstring::npos);
  }
}

// Write access for the group alone is enough for refusal, as 0770 shows beside 0777.
INSTANTIATE_TEST_SUITE_P(Folders, RegistryFallbackTest,
                         ::testing::Values(FallbackCase{"MissingIsMadePrivate", 0, 0, false, true},
                                           FallbackCase{"Private", 1, 0700, false, true},
                                           FallbackCase{"WritableByOthers", 1, 0777, false, false},
                                           FallbackCase{"WritableByGroup", 1, 0770, false, false},
                                           FallbackCase{"OwnedByAnotherUser", 1, 0700, true, false},
                                           FallbackCase{"Link", 2, 0, false, false}),
                         [](const ::testing::TestParamInfo<FallbackCase>& info) {
                           return info.param.label;
                         });

// A root the user did not name, below HOME or XDG_STATE_HOME: used only when
// the way to it is theirs alone, above all when running as root with
// another user's HOME. Each case makes folders and links below a folder of
// its own, then the key SOFTWARE\Key where the root leads (through the
// links), so that a refusal shows as a key that exists and does not open.
struct WayStep {
  const char* path;    // below the test's folder
  const char* target;  // a link to this (below the test's folder), or null: a folder
  mode_t mode;
  bool foreign;  // given to another user (needs root)
};

struct WayCase {
  const char* label;
  const char* variable;  // HOME or XDG_STATE_HOME, set to `value` below the test's folder
  const char* value;
  std::vector<WayStep> steps;
  const char* culprit;  // what the refusal names, below the test's folder; null: usable
};

class RegistryWayTest : public ::testing::TestWithParam<WayCase> {};

// Every path below `top`, links not followed, with its kind.
std::vector<std::string> TreeBelow(const std::string& top) {
  std::vector<std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    tree.push_back(entry.path().string() + (entry.is_symlink() ? " link" : ""));
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

TEST_P(RegistryWayTest, RootIsUsedOnlyWhenTheWayIsTheUsersOwn) {
  const WayCase& c = GetParam();
  bool foreign = false;
  for (const WayStep& step : c.steps) foreign = foreign || step.foreign;
  if (foreign && geteuid() != 0)
    GTEST_SKIP() << "giving a folder or link to another user needs root";
  platform::ScratchRegistry scratch;  // a folder of the test's own
  const std::string top = scratch.rootFolder();
  constexpr uid_t kOtherUser = 65534;
  for (const WayStep& step : c.steps) {
    std::string path = top + "/" + step.path;
    if (step.target != nullptr) {
      ASSERT_EQ(symlink((top + "/" + step.target).c_str(), path.c_str()), 0) << path;
      if (step.foreign) ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
    } else {
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
      ASSERT_EQ(chmod(path.c_str(), step.mode), 0) << path;
      if (step.foreign) ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
    }
  }
  const bool home = std::string(c.variable) == "HOME";
  const std::string root =
      top + "/" + c.value + (home ? "/.local/state/zorvamx/registry" : "/zorvamx/registry");
  std::filesystem::create_directories(root + "/SOFTWARE/Key");  // through the links
  const std::vector<std::string> before = TreeBelow(top);
  ScopedEnv named("ZORVAMX_REGISTRY_ROOT", nullptr);
  ScopedEnv state("XDG_STATE_HOME", home ? nullptr : (top + "/" + c.value).c_str());
  ScopedEnv homeFolder("HOME", home ? (top + "/" + c.value).c_str() : "/nonexistent-home");
  const bool usable = c.culprit == nullptr;
  EXPECT_EQ(static_cast<bool>(RegistryKey::Open(L"SOFTWARE\\Key", KeyAccess::kRead)), usable);
  EXPECT_EQ(platform::CreateKey(L"SOFTWARE\\New"), usable);
  std::wstring problem = platform::RootProblem();
  EXPECT_EQ(problem.empty(), usable) << platform::Utf8FromWide(problem);
  if (usable) {
    EXPECT_TRUE(std::filesystem::is_directory(root + "/SOFTWARE/New"));
  } else {
    EXPECT_NE(problem.find(platform::WideFromUtf8(top + "/" + c.culprit)), std::wstring::npos)
        << platform::Utf8FromWide(problem);
    EXPECT_EQ(platform::DescribeRoot(), problem);
    EXPECT_EQ(TreeBelow(top), before) << "something was made on a refused way";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RegistryWayTest,
    ::testing::Values(
        WayCase{"OwnFolders", "HOME", "home", {{"home", nullptr, 0755, false}}, nullptr},
        WayCase{"OwnLinkOnTheWay",
                "HOME",
                "home",
                {{"home", nullptr, 0755, false},
                 {"elsewhere", nullptr, 0755, false},
                 {"home/.local", "elsewhere", 0, false}},
                nullptr},
        WayCase{"StickyFolderOnTheWay",
                "HOME",
                "shared/home",
                {{"shared", nullptr, 01777, false}, {"shared/home", nullptr, 0755, false}},
                nullptr},
        WayCase{"HomeWritableByOthers", "HOME", "home", {{"home", nullptr, 0777, false}}, "home"},
        WayCase{"FolderOnTheWayWritableByGroup",
                "HOME",
                "home",
                {{"home", nullptr, 0755, false}, {"home/.local", nullptr, 0770, false}},
                "home/.local"},
        WayCase{"StickyRootFolder",
                "XDG_STATE_HOME",
                "state",
                {{"state", nullptr, 0755, false},
                 {"state/zorvamx", nullptr, 0755, false},
                 {"state/zorvamx/registry", nullptr, 01777, false}},
                "state/zorvamx/registry"},
        WayCase{"AnotherUsersHome", "HOME", "home", {{"home", nullptr, 0755, true}}, "home"},
        WayCase{"AnotherUsersLinkOnTheWay",
                "HOME",
                "home",
                {{"home", nullptr, 0755, false},
                 {"elsewhere", nullptr, 0755, false},
                 {"home/.local", "elsewhere", 0, true}},
                "home/.local"},
        WayCase{"HomeIsAnotherUsersLink",
                "HOME",
                "link",
                {{"home", nullptr, 0755, false}, {"link", "home", 0, true}},
                "link"},
        WayCase{"AnotherUsersStateFolder",
                "XDG_STATE_HOME",
                "state",
                {{"state", nullptr, 0755, true}},
                "state"},
        WayCase{"AnotherUsersRegistryFolder",
                "HOME",
                "home",
                {{"home", nullptr, 0755, false},
                 {"home/.local", nullptr, 0755, false},
                 {"home/.local/state", nullptr, 0755, false},
                 {"home/.local/state/zorvamx", nullptr, 0755, false},
                 {"home/.local/state/zorvamx/registry", nullptr, 0755, true}},
                "home/.local/state/zorvamx/registry"}),
    [](const ::testing::TestParamInfo<WayCase>& info) { return info.param.label; });

}  // namespace
}  // namespace zorvamx::platform_test
