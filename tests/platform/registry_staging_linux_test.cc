// Where the Linux stand-in's writers make their temporary files: a staging
// folder of the user's own below the root, never seen by a key's watch, and
// never one that someone else could have made or could change.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "platform/linux/folder_lock_linux.h"
#include "platform/linux/inotify_events_linux.h"
#include "platform/linux/staging_folder_linux.h"
#include "platform/registry_root_variable.h"
#include "platform/scratch_fixture.h"
#include "support/fork_child.h"
#include "support/fork_safety.h"

namespace zorvamx::platform_test {
namespace {

using zorvamx::testing::ReadDword;

constexpr uid_t kNobody = 65534;

class StagingTest : public ScratchTest {
 protected:
  std::string Root() const { return scratch_.rootFolder(); }
  std::string Staging() const { return Root() + "/" + platform::standin::StagingFolderName(); }
  // The folder of the key K below the base key.
  std::string KeyFolder() const {
    std::string path = Root() + "/";
    for (wchar_t c : scratch_.base()) path += c == L'\\' ? '/' : static_cast<char>(c);
    return path + "/K";
  }
};

// Every name a watch on the key's folder reports while values are made and
// rewritten (in their own and in another spelling): only the values' own.
TEST_F(StagingTest, AWatchOnTheKeySeesOnlyTheValuesOwnNames) {
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify, 0);
  ASSERT_GE(inotify_add_watch(inotify, KeyFolder().c_str(), IN_ALL_EVENTS), 0);
  WriteDword(Key(L"K"), L"V", 1);
  WriteDword(Key(L"K"), L"V", 2);
  WriteDword(Key(L"K"), L"v", 3);
  WriteDword(Key(L"K"), L"W", 4);
  std::set<std::string> names;
  platform::standin::ReadInotifyEvents(inotify, [&](const struct inotify_event& event) {
    // The writers' lock file is made once, and never reported as a change.
    if (event.len > 0 && std::string(event.name) != platform::standin::kLockFileName) {
      names.insert(event.name);
    }
  });
  close(inotify);
  EXPECT_EQ(names, (std::set<std::string>{"V", "W"}));
  EXPECT_EQ(ReadDword(Key(L"K"), L"V"), 3u);
}

TEST_F(StagingTest, TheStagingFolderIsTheWritersOwnAndPrivate) {
  WriteDword(Key(L"K"), L"V", 1);
  struct stat st;
  ASSERT_EQ(lstat(Staging().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Something at the staging folder's name that this user did not make, or
// that others may change: never used, never changed, never waited on; the
// writes still get done.
struct PlantedCase {
  const char* label;
  bool needsRoot;
  // Puts it at `path`; `elsewhere` is an empty folder of this user's.
  bool (*plant)(const std::string& path, const std::string& elsewhere);
};

class StagingRefusedTest : public StagingTest, public ::testing::WithParamInterface<PlantedCase> {};

bool EmptyFolder(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  int entries = 0;
  while (const struct dirent* entry = readdir(dir)) {
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++entries;
  }
  closedir(dir);
  return entries == 0;
}

TEST_P(StagingRefusedTest, WritesGoOnWithoutIt) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to plant it";
  const std::string elsewhere = Root() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_TRUE(GetParam().plant(Staging(), elsewhere));
  struct stat before;
  ASSERT_EQ(lstat(Staging().c_str(), &before), 0);
  WriteDword(Key(L"K"), L"V", 1);
  WriteDword(Key(L"K"), L"V", 2);
  WriteDword(Key(L"K"), L"W", 3);
  EXPECT_EQ(ReadDword(Key(L"K"), L"V"), 2u);
  EXPECT_EQ(ReadDword(Key(L"K"), L"W"), 3u);
  EXPECT_EQ(platform::ListValueNames(Key(L"K")), (std::vector<std::wstring>{L"V", L"W"}));
  struct stat after;
  ASSERT_EQ(lstat(Staging().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  if (S_ISDIR(after.st_mode)) {
    EXPECT_TRUE(EmptyFolder(Staging()));
  }
  EXPECT_TRUE(EmptyFolder(elsewhere));
}

INSTANTIATE_TEST_SUITE_P(
    Planted, StagingRefusedTest,
    ::testing::Values(PlantedCase{"AnotherUsersFolder", true,
                                  [](const std::string& path, const std::string&) {
                                    return mkdir(path.c_str(), 0700) == 0 &&
                                           chown(path.c_str(), kNobody, kNobody) == 0;
                                  }},
                      PlantedCase{"FolderOthersMayWrite", false,
                                  [](const std::string& path, const std::string&) {
                                    return mkdir(path.c_str(), 0700) == 0 &&
                                           chmod(path.c_str(), 0777) == 0;
                                  }},
                      PlantedCase{"LinkToAFolderOfThisUsers", false,
                                  [](const std::string& path, const std::string& elsewhere) {
                                    return symlink(elsewhere.c_str(), path.c_str()) == 0;
                                  }},
                      PlantedCase{"File", false,
                                  [](const std::string& path, const std::string&) {
                                    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                                    return fd >= 0 && close(fd) == 0;
                                  }},
                      PlantedCase{"Fifo", false,
                                  [](const std::string& path, const std::string&) {
                                    return mkfifo(path.c_str(), 0600) == 0;
                                  }}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return info.param.label; });

// Children forked while another thread keeps finding the staging folder gone
// and making it again, under the lock that guards the one kept: each child
// writes at once, in a root of its own that nobody removes anything from.
TEST_F(StagingTest, ChildrenForkedWhileTheStagingFolderIsMadeAgainCanWrite) {
  if (!zorvamx::testing::kAllocatorSurvivesFork) {
    GTEST_SKIP() << "AddressSanitizer's allocator may be left locked in a child of threads";
  }
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  const std::string childRoot = Root() + "/child";
  ASSERT_EQ(mkdir(childRoot.c_str(), 0700), 0);
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    platform::RegistryKey writer =
        platform::RegistryKey::Open(Key(L"K"), platform::KeyAccess::kWrite);
    for (uint32_t i = 0; !stop.load(); ++i) {
      rmdir(Staging().c_str());
      writer.SetDword(L"V", i);  // may find the folder removed again meanwhile
    }
  });
  for (int i = 0; i < 200 && !HasFailure(); ++i) {
    pid_t child = zorvamx::testing::Fork([&] {
      setenv(platform::kRegistryRootVariable, childRoot.c_str(), 1);
      return platform::CreateKey(Key(L"K")) &&
                     platform::RegistryKey::Open(Key(L"K"), platform::KeyAccess::kWrite)
                         .SetDword(L"Child", 1)
                 ? 0
                 : 1;
    });
    ASSERT_GT(child, 0);
    EXPECT_EQ(zorvamx::testing::Reap(child, 30000), 0) << "child " << i << " (-1: it hung)";
  }
  stop = true;
  busy.join();
}

}  // namespace
}  // namespace zorvamx::platform_test
