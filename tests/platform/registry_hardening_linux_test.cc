// The Linux stand-in attacked through its folder tree: special files and
// links swapped in while the library works, temporary files of killed
// writers, trees deeper than the descriptor limit, and root folders that
// cannot be trusted.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/staging_folder_linux.h"
#include "platform/scratch_fixture.h"
#include "platform/text_encoding.h"

namespace zorvamx::platform_test {
namespace {

using platform::KeyAccess;
using platform::QueryStatus;
using platform::RegistryKey;
using platform::Utf8FromWide;
namespace standin = platform::standin;

constexpr uid_t kNobody = 65534;

class HardeningTest : public ScratchTest {
 protected:
  // The folder of `relative` (ASCII) below the base key.
  std::string Folder(const std::string& relative) const {
    std::string path = scratch_.rootFolder();
    path += '/';
    for (wchar_t c : scratch_.base()) path += c == L'\\' ? '/' : static_cast<char>(c);
    return relative.empty() ? path : path + "/" + relative;
  }
  std::vector<std::string> TemporaryFiles(const std::string& folder) const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
      while (const struct dirent* entry = readdir(dir)) {
        if (std::string(entry->d_name).rfind(".tmp-", 0) == 0) names.push_back(entry->d_name);
      }
      closedir(dir);
    }
    return names;
  }
};

// Forks a child that runs `body` until it is killed, as `uid` when given
// (only system calls in the child: the parent may have threads).
template <typename Body>
pid_t StartLoop(std::optional<uid_t> uid, Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (uid && (setgroups(0, nullptr) != 0 || setgid(*uid) != 0 || setuid(*uid) != 0)) _exit(3);
    for (;;) body();
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A helper process swaps a FIFO and a value file in and out under the
// value's name as fast as it can; every read ends at once, with the value or
// with no value.
TEST_F(HardeningTest, ValueSwappedForAFifoNeverBlocksARead) {
  WriteDword(Key(L"K"), L"V", 7);
  const std::string fifo = Folder("K") + "/.fifo";
  const std::string file = Folder("K") + "/.file";
  const std::string value = Folder("K") + "/V";
  pid_t swapper = StartLoop(std::nullopt, [&] {
    mkfifo(fifo.c_str(), 0644);
    rename(fifo.c_str(), value.c_str());
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      static const char kText[] = "REG_DWORD 0x7\n";
      if (write(fd, kText, sizeof kText - 1) < 0) _exit(4);
      close(fd);
    }
    rename(file.c_str(), value.c_str());
  });
  ASSERT_GT(swapper, 0);
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  int read = 0, absent = 0;
  for (int i = 0; i < 20000 && !HasFailure(); ++i) {
    // A fresh handle now and then, so that the folder is opened anew too.
    if (i % 1000 == 0) key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
    uint32_t number = 0;
    platform::ValueQuery result = key.QueryValue(L"V", &number, sizeof number);
    if (result) {
      ++read;
      EXPECT_EQ(number, 7u);
    } else {
      ++absent;
      EXPECT_EQ(result.status, QueryStatus::kAbsent);
    }
  }
  Stop(swapper);
  EXPECT_GT(read, 0);
  EXPECT_TRUE(platform::ListValueNames(Key(L"K")).size() <= 1);
}

// Special files in place of values: no value, not listed, no wait.
TEST_F(HardeningTest, SpecialFilesAreNoValues) {
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  ASSERT_EQ(mkfifo((Folder("K") + "/Fifo").c_str(), 0644), 0);
  // Without a writer, opening it for reading would wait for one.
  ASSERT_EQ(symlink("/dev/zero", (Folder("K") + "/Link").c_str()), 0);
  std::vector<const wchar_t*> names = {L"Fifo", L"fifo", L"Link"};
  if (mknod((Folder("K") + "/Device").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) {
    names.push_back(L"Device");  // /dev/zero's numbers; only root may make one
  }
  RegistryKey key = RegistryKey::Open(Key(L"K"), KeyAccess::kRead);
  for (const wchar_t* name : names) {
    SCOPED_TRACE(Utf8FromWide(name));
    uint32_t number = 0;
    EXPECT_EQ(key.QueryValue(name, &number, sizeof number).status, QueryStatus::kAbsent);
  }
  EXPECT_TRUE(platform::ListValueNames(Key(L"K")).empty());
}

// A user who owns the parent folder swaps the key being made for a link to
// a file of root's, again and again, while root creates keys below it:
// the file's mode never changes.
TEST_F(HardeningTest, CreatingKeysAsRootNeverChangesTheModeOfALinkedFile) {
  if (geteuid() != 0) GTEST_SKIP() << "the race needs root creating keys";
  ASSERT_TRUE(platform::CreateKey(Key(L"Owned")));
  const std::string owned = Folder("Owned");
  ASSERT_EQ(chown(owned.c_str(), kNobody, kNobody), 0);
  const std::string victim = scratch_.rootFolder() + "/victim";
  int fd = open(victim.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string target = owned + "/Akey";
  // Waits for the folder root makes, and puts the link in its place.
  pid_t attacker = StartLoop(kNobody, [&] {
    if (rmdir(target.c_str()) == 0) symlink(victim.c_str(), target.c_str());
  });
  ASSERT_GT(attacker, 0);
  for (int i = 0; i < 10000; ++i) {
    platform::CreateKey(Key(L"Owned\\Akey\\Sub"));
    // So that the next round makes the folder again.
    unlink(target.c_str());
    platform::DeleteKeyTree(Key(L"Owned\\Akey"));
  }
  Stop(attacker);
  struct stat st;
  ASSERT_EQ(lstat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, 0u);
}

// Temporary files named by writers: removed by the next scan of the folder
// when their writer is gone, kept otherwise.
TEST_F(HardeningTest, StaleTemporaryFilesOfEndedWritersAreRemoved) {
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  struct stat ns;
  ASSERT_EQ(stat("/proc/self/ns/pid", &ns), 0);
  const std::string here = std::to_string(ns.st_ino);
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string parent = std::to_string(getppid());
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".tmp-" + here + "-" + std::to_string(ended) + "-1-0", true},  // its writer ended
      {".tmp-" + here + "-" + parent + "-1-0", true},       // the pid is another process's now
      {".tmp-" + here + "-1-0-0", false},                   // alive (start time unknown)
      {".tmp-1-" + std::to_string(ended) + "-1-0", false},  // another pid namespace
      {".tmp-by-hand", false},                              // not a writer's name
      {".tmp-" + here + "-" + std::to_string(ended) + "-1-x", false},
  };
  for (const Case& c : cases) {
    int fd = open((Folder("K") + "/" + c.name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << c.name;
    close(fd);
  }
  EXPECT_TRUE(platform::ListValueNames(Key(L"K")).empty());
  std::vector<std::string> left = TemporaryFiles(Folder("K"));
  for (const Case& c : cases) {
    bool kept = std::find(left.begin(), left.end(), c.name) != left.end();
    EXPECT_EQ(kept, !c.removed) << c.name;
  }
}

// Writers killed mid-write leave their temporary files in their staging
// folder; the next writer to start removes them, whatever else it finds
// there.
TEST_F(HardeningTest, WritersKilledMidWriteLeaveNothingBehind) {
  WriteDword(Key(L"K"), L"V", 1);
  const std::string writer = Utf8FromWide(platform::SiblingExecutable(L"zorvamx_test_writer"));
  const std::string key = Utf8FromWide(Key(L"K"));
  const std::string staging = scratch_.rootFolder() + "/" + standin::StagingFolderName();
  for (int i = 0; i < 30; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      execl(writer.c_str(), writer.c_str(), "race", key.c_str(), "V", "1000000",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Killed once it is writing: its first temporary file is there.
    while (TemporaryFiles(staging).empty() && waitpid(pid, nullptr, WNOHANG) == 0) {
      sched_yield();
    }
    Stop(pid);
  }
  int stray = open((staging + "/left-by-hand").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(stray, 0);
  close(stray);
  zorvamx::testing::RunWriter({L"set", Key(L"K"), L"V", L"2"});
  EXPECT_EQ(platform::ListValueNames(Key(L"K")), std::vector<std::wstring>{L"V"});
  EXPECT_EQ(TemporaryFiles(staging), std::vector<std::string>{});
  EXPECT_EQ(TemporaryFiles(Folder("K")), std::vector<std::string>{});
}

// A tree deeper than the descriptors the process may hold, and with paths
// longer than the system takes in one call, is walked and deleted whole.
TEST_F(HardeningTest, TreeDeeperThanTheDescriptorLimitIsWalkedAndDeleted) {
  constexpr int kDepth = 300;
  std::wstring path = Key(L"Deep");
  for (int i = 0; i < kDepth; ++i) path += L"\\level-" + std::to_wstring(i) + L"-0123456789";
  WriteDword(path, L"V", 5);
  RegistryKey deepest = RegistryKey::Open(path, KeyAccess::kRead);
  uint32_t number = 0;
  ASSERT_TRUE(deepest.QueryValue(L"V", &number, sizeof number));
  EXPECT_EQ(number, 5u);
  deepest = RegistryKey();

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  int keys = 0;
  std::wstring last;
  bool walked = platform::WalkKeyTree(
      Key(L"Deep"),
      [&](const std::wstring& keyPath, const std::vector<platform::ListedValue>& values) {
        ++keys;
        last = keyPath;
        if (!values.empty()) {
          EXPECT_EQ(values[0].name, L"V");
        }
      });
  bool deleted = platform::DeleteKeyTree(Key(L"Deep"));
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(walked);
  EXPECT_EQ(keys, kDepth + 1);
  EXPECT_EQ(last, path);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(platform::ListSubkeyNames(scratch_.base()).empty());
}

}  // namespace
}  // namespace zorvamx::platform_test
