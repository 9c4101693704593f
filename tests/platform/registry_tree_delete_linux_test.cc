// A tree delete that a change made after its check stops half-way says
// exactly what it removed. The change is made where it matters, at one
// removal, by failing that removal as a folder made read-only meanwhile
// would (also when the tests run as root, whom no mode stops).
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/key_path_linux.h"
#include "platform/scratch_fixture.h"
#include "platform/text_encoding.h"

namespace {

// Which removal fails, when `armed`: the entry's name in its folder and the
// flags of the call. Plain data, set before the call and read by it: forked
// children of other tests in this process pass through untouched.
struct FailingRemoval {
  bool armed;
  char name[256];
  int flags;
};
FailingRemoval failingRemoval = {};

}  // namespace

// Every removal of the stand-in's in this process passes through here; the
// call itself is made as the system call, so that nothing has to be looked
// up (a forked child may not take the loader's lock).
extern "C" int unlinkat(int dirFd, const char* name, int flags) {
  if (failingRemoval.armed && failingRemoval.flags == flags &&
      std::strcmp(failingRemoval.name, name) == 0) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(syscall(SYS_unlinkat, dirFd, name, flags));
}

namespace zorvamx::platform_test {
namespace {

struct StoppedCase {
  const char* label;
  const char* failingName;  // a value's name, or a key's with kFolder
  bool folder;
  std::wstring problem;                  // below T, after "HKEY_LOCAL_MACHINE\<base>\"
  std::vector<std::wstring> removed;     // each with "{T}" for the tree's full name
  std::vector<std::wstring> keysLeft;    // below T, "" for T itself
  std::vector<std::wstring> valuesLeft;  // "key:value", below T
};

std::ostream& operator<<(std::ostream& out, const StoppedCase& c) { return out << c.label; }

class StoppedTreeDelete : public ScratchTest, public ::testing::WithParamInterface<StoppedCase> {
 protected:
  void TearDown() override { failingRemoval.armed = false; }

  std::wstring Full(const std::wstring& text) const {
    std::wstring tree = L"HKEY_LOCAL_MACHINE\\" + Key(L"T");
    std::wstring out = text;
    for (size_t at; (at = out.find(L"{T}")) != std::wstring::npos;) out.replace(at, 3, tree);
    return out;
  }

  std::wstring Below(const std::wstring& relative) const {
    return relative.empty() ? Key(L"T") : Key(L"T\\" + relative);
  }

  // What is left of the tree on disk: keys below T and "key:value"s.
  void ReadLeft(const std::wstring& relative, std::vector<std::wstring>* keys,
                std::vector<std::wstring>* values) const {
    if (!platform::RegistryKey::Open(Below(relative), platform::KeyAccess::kRead)) return;
    keys->push_back(relative);
    for (const std::wstring& name : platform::ListValueNames(Below(relative))) {
      values->push_back(relative + L":" + name);
    }
    for (const std::wstring& name : platform::ListSubkeyNames(Below(relative))) {
      ReadLeft(relative.empty() ? name : relative + L"\\" + name, keys, values);
    }
  }
};

// T holds t; T\A holds a1, a2 and T\A\A1 with x; T\B holds b1, b2. The
// walk carries on past a failure, so what it removed is the same whatever
// order it meets the folders in.
TEST_P(StoppedTreeDelete, SaysExactlyWhatItRemoved) {
  const StoppedCase& c = GetParam();
  for (const wchar_t* key : {L"T", L"T\\A", L"T\\A\\A1", L"T\\B"}) {
    ASSERT_TRUE(platform::CreateKey(Key(key)));
  }
  WriteDword(Key(L"T"), L"t", 1);
  WriteDword(Key(L"T\\A"), L"a1", 1);
  WriteDword(Key(L"T\\A"), L"a2", 1);
  WriteDword(Key(L"T\\A\\A1"), L"x", 1);
  WriteDword(Key(L"T\\B"), L"b1", 1);
  WriteDword(Key(L"T\\B"), L"b2", 1);
  const std::string failing = platform::standin::NameToFileName(c.failingName, !c.folder);
  ASSERT_LT(failing.size(), sizeof failingRemoval.name);
  std::memcpy(failingRemoval.name, failing.c_str(), failing.size() + 1);
  failingRemoval.flags = c.folder ? AT_REMOVEDIR : 0;
  failingRemoval.armed = true;

  platform::TreeDeletion deletion = platform::DeleteKeyTreeWhole(Key(L"T"));
  failingRemoval.armed = false;

  EXPECT_FALSE(deletion.deleted);
  EXPECT_EQ(deletion.problem,
            Full(c.problem) + L": " + platform::WideFromUtf8(std::strerror(EACCES)));
  std::vector<std::wstring> removed;
  for (const std::wstring& part : c.removed) removed.push_back(Full(part));
  std::sort(removed.begin(), removed.end());
  std::sort(deletion.removed.begin(), deletion.removed.end());
  EXPECT_EQ(deletion.removed, removed);
  // The report matches what the disk shows.
  std::vector<std::wstring> keys, values;
  ReadLeft(L"", &keys, &values);
  std::sort(keys.begin(), keys.end());
  std::sort(values.begin(), values.end());
  EXPECT_EQ(keys, c.keysLeft);
  EXPECT_EQ(values, c.valuesLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoppedTreeDelete,
    ::testing::Values(StoppedCase{"AValueFile",
                                  "b2",
                                  false,
                                  L"a file of {T}\\B cannot be removed",
                                  {L"the key {T}\\A with everything below it",
                                   L"the values 'b1' of {T}\\B", L"every value of {T}"},
                                  {L"", L"B"},
                                  {L"B:b2"}},
                      StoppedCase{
                          "AKeyFolder",
                          "A1",
                          true,
                          L"the key {T}\\A\\A1 cannot be removed",
                          {L"the key {T}\\B with everything below it", L"every value of {T}\\A\\A1",
                           L"every value of {T}\\A", L"every value of {T}"},
                          {L"", L"A", L"A\\A1"},
                          {}}),
    [](const ::testing::TestParamInfo<StoppedCase>& info) { return info.param.label; });

}  // namespace
}  // namespace zorvamx::platform_test
