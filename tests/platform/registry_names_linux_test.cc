// One value per name in the Linux stand-in, whoever writes and whatever the
// file system: writers of other processes creating one name in two
// spellings at once, a file system whose time stamps tick once a second,
// and processes forked while the stand-in is busy.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/scratch_fixture.h"
#include "platform/text_encoding.h"
#include "support/fork_safety.h"

extern char** environ;

namespace zorvamx::platform_test {
namespace {

using platform::KeyAccess;
using platform::QueryStatus;
using platform::RegistryKey;
using zorvamx::testing::ReadDword;
using zorvamx::testing::RunWriter;

constexpr uid_t kNobody = 65534;

// The exit code of the child `pid`, or -1 when it did not end within 30 s
// (it is then killed).
int ExitCodeOf(pid_t pid) {
  for (int waitedMs = 0; waitedMs < 30000; ++waitedMs) {
    int status = 0;
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (ended < 0) return -1;
    usleep(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Forks children that each wait until all are started, then run their
// `body` at once; each child's exit code is its body's result.
class StartingLine {
 public:
  StartingLine() { EXPECT_EQ(pipe2(pipe_, O_CLOEXEC), 0); }
  ~StartingLine() {
    for (int fd : pipe_) close(fd);
  }
  template <typename Body>
  pid_t Fork(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
      close(pipe_[1]);
      char byte;
      // Returns 0 (end of file) once the parent has closed its end.
      while (read(pipe_[0], &byte, 1) < 0 && errno == EINTR) {
      }
      _exit(body() ? 0 : 1);
    }
    return pid;
  }
  void Go() {
    close(pipe_[1]);
    pipe_[1] = -1;
  }

 private:
  int pipe_[2] = {-1, -1};
};

// Two processes create one new name, each in its own spelling, at the same
// moment: a value (with the seam's write) or a subkey (as the tools make
// them). Either may win, but one name must come out of it.
struct RaceCase {
  const char* label;
  bool (*create)(const std::wstring& key, const std::wstring& name);
  std::vector<std::wstring> (*list)(std::wstring_view key);
};

class NamesTest : public ScratchTest {};

class TwoSpellingsRaceTest : public ScratchTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(TwoSpellingsRaceTest, TwoProcessesCreatingOneNameMakeOneEntry) {
  constexpr int kRounds = 100;
  int doubled = 0;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    const std::wstring key = Key(L"Round" + std::to_wstring(round));
    ASSERT_TRUE(platform::CreateKey(key));
    StartingLine line;
    pid_t first = line.Fork([&] { return GetParam().create(key, L"Name"); });
    pid_t second = line.Fork([&] { return GetParam().create(key, L"NAME"); });
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    line.Go();
    EXPECT_EQ(ExitCodeOf(first), 0);
    EXPECT_EQ(ExitCodeOf(second), 0);
    if (GetParam().list(key).size() != 1) ++doubled;
  }
  EXPECT_EQ(doubled, 0) << "rounds that left two entries of one name, of " << kRounds;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TwoSpellingsRaceTest,
    ::testing::Values(RaceCase{"Value",
                               [](const std::wstring& key, const std::wstring& name) {
                                 return RegistryKey::Open(key, KeyAccess::kWrite).SetDword(name, 1);
                               },
                               platform::ListValueNames},
                      RaceCase{"Subkey",
                               [](const std::wstring& key, const std::wstring& name) {
                                 return platform::CreateKey(key + L"\\" + name);
                               },
                               platform::ListSubkeyNames}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return info.param.label; });

// Starts a process that may only read (as nobody, when run as root) and
// holds every lock it can take on each of `paths` it can open, until
// killed; -1 when it did not start.
pid_t StartReaderLocking(const std::vector<std::string>& paths) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  pid_t reader = fork();
  if (reader == 0) {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
    for (const std::string& path : paths) {
      int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd < 0) continue;
      flock(fd, LOCK_EX | LOCK_NB);
      struct flock whole = {};
      whole.l_type = F_RDLCK;  // all a read-only descriptor may take
      fcntl(fd, F_SETLK, &whole);
    }
    if (write(ready[1], "x", 1) != 1) _exit(5);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  bool started = reader > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!started && reader > 0) {
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
  }
  return started ? reader : -1;
}

// Someone who may only read a key holds the lock that creating a name in it
// takes: the write still gets done.
TEST_F(NamesTest, ACreationIsNotHeldUpForGoodByAReaderHoldingTheFolderLock) {
  const std::wstring key = Key(L"K");
  ASSERT_TRUE(platform::CreateKey(key));
  std::string folder = scratch_.rootFolder() + "/" + platform::Utf8FromWide(scratch_.base()) + "/K";
  for (char& c : folder) c = c == '\\' ? '/' : c;
  pid_t holder = StartReaderLocking({folder});
  ASSERT_GT(holder, 0) << "the lock holder did not start";
  EXPECT_TRUE(RegistryKey::Open(key, KeyAccess::kWrite).SetDword(L"New", 5));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(ReadDword(key, L"new"), 5u);
}

// A user who may only read the keys opens everything of the key's folder
// it can (the folder, and each file in it) and locks it every way there
// is, while two processes make one new name in two spellings: neither
// write waits for that reader or goes ahead without the writers' lock, so
// each round makes one value.
TEST_F(NamesTest, AReaderHoldingWhatItCanOpenNeitherStallsNorSplitsNewNames) {
  if (geteuid() != 0) GTEST_SKIP() << "a reader of another user needs root to start";
  constexpr int kRounds = 20;
  int doubled = 0;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    const std::wstring key = Key(L"Round" + std::to_wstring(round));
    ASSERT_TRUE(platform::CreateKey(key));
    // The lock file is there already, made by an earlier write.
    ASSERT_TRUE(RegistryKey::Open(key, KeyAccess::kWrite).SetDword(L"Earlier", 1));
    std::string folder = scratch_.rootFolder() + "/" + platform::Utf8FromWide(key);
    for (char& c : folder) c = c == '\\' ? '/' : c;
    std::vector<std::string> paths = {folder};
    if (DIR* dir = opendir(folder.c_str())) {
      while (const struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, "..") != 0) paths.push_back(folder + "/" + entry->d_name);
      }
      closedir(dir);
    }
    pid_t reader = StartReaderLocking(paths);
    ASSERT_GT(reader, 0) << "the reader did not start";
    StartingLine line;
    pid_t first =
        line.Fork([&] { return RegistryKey::Open(key, KeyAccess::kWrite).SetDword(L"Dup", 1); });
    pid_t second =
        line.Fork([&] { return RegistryKey::Open(key, KeyAccess::kWrite).SetDword(L"dUP", 2); });
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    line.Go();
    EXPECT_EQ(ExitCodeOf(first), 0);
    EXPECT_EQ(ExitCodeOf(second), 0);
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
    if (platform::ListValueNames(key).size() != 2) ++doubled;
  }
  EXPECT_EQ(doubled, 0) << "rounds that left two values of one name, of " << kRounds;
}

// ---------------------------------------------------------------- forks

// A child forked after this process has looked up names reads through
// change queues of its own: what it reads leaves the parent's view of the
// folder current.
TEST_F(NamesTest, AChildsLookupsLeaveTheParentsNamesCurrent) {
  const std::wstring key = Key(L"K");
  ASSERT_TRUE(platform::CreateKey(key));
  RegistryKey reader = RegistryKey::Open(key, KeyAccess::kRead);
  uint32_t number = 0;
  ASSERT_EQ(reader.QueryValue(L"name", &number, sizeof number).status, QueryStatus::kAbsent);
  RunWriter({L"set", key, L"NAME", L"7"});  // another process
  pid_t child = fork();
  if (child == 0) {
    uint32_t other = 0;
    _exit(reader.QueryValue(L"other", &other, sizeof other).status == QueryStatus::kAbsent ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(ExitCodeOf(child), 0);
  ASSERT_TRUE(reader.QueryValue(L"name", &number, sizeof number));
  EXPECT_EQ(number, 7u);
}

// Children forked at any moment while another thread reads absent names and
// creates values: each can read and write at once.
TEST_F(NamesTest, ChildrenForkedWhileTheStandInIsBusyCanUseIt) {
  if (!zorvamx::testing::kAllocatorSurvivesFork) {
    GTEST_SKIP() << "AddressSanitizer's allocator may be left locked in a child of threads";
  }
  const std::wstring key = Key(L"K");
  ASSERT_TRUE(platform::CreateKey(key));
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    RegistryKey reader = RegistryKey::Open(key, KeyAccess::kRead);
    RegistryKey writer = RegistryKey::Open(key, KeyAccess::kWrite);
    for (uint32_t i = 0; !stop.load(); ++i) {
      uint32_t number = 0;
      reader.QueryValue(L"Absent", &number, sizeof number);
      writer.SetDword(L"New" + std::to_wstring(i % 64), i);
    }
  });
  for (int i = 0; i < 200 && !HasFailure(); ++i) {
    pid_t child = fork();
    if (child == 0) {
      uint32_t number = 0;
      bool read = RegistryKey::Open(key, KeyAccess::kRead)
                      .QueryValue(L"Absent", &number, sizeof number)
                      .status == QueryStatus::kAbsent;
      bool written = RegistryKey::Open(key, KeyAccess::kWrite).SetDword(L"Child", 1);
      _exit(read && written ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(ExitCodeOf(child), 0) << "child " << i << " (-1: it hung)";
  }
  stop = true;
  busy.join();
}

// ------------------------------------------------ a coarse file-system clock

// Runs `argv` with its output discarded: its exit code, or -1 when it could
// not start.
int RunQuietly(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int started = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch registry on ext4 with 128-byte inodes, whose time stamps are
// whole seconds: a loop-mounted image in a mount namespace of this process's
// own, so that nothing outside sees it. Skips where the machine cannot.
class CoarseClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
    if (access("/dev/loop-control", F_OK) != 0) {
      GTEST_SKIP() << "this machine has no loop devices (/dev/loop-control: "
                   << std::strerror(errno) << ")";
    }
    if (unshare(CLONE_NEWNS) != 0) {
      GTEST_SKIP() << "no mount namespace of this process's own: " << std::strerror(errno);
    }
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
        << std::strerror(errno);
    const char* temp = std::getenv("TMPDIR");
    folder_ =
        std::string(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/zorvamx-coarse-XXXXXX";
    ASSERT_NE(mkdtemp(&folder_[0]), nullptr);
    image_ = folder_ + "/image";
    mountPoint_ = folder_ + "/mnt";
    ASSERT_EQ(mkdir(mountPoint_.c_str(), 0755), 0);
    int image = open(image_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(image, 0);
    ASSERT_EQ(ftruncate(image, 32 << 20), 0);
    close(image);
    int made = -1;
    for (const char* mkfs : {"mkfs.ext4", "/sbin/mkfs.ext4", "/usr/sbin/mkfs.ext4"}) {
      made = RunQuietly({mkfs, "-q", "-F", "-I", "128", image_});
      if (made != -1) break;
    }
    if (made == -1) GTEST_SKIP() << "mkfs.ext4 (e2fsprogs) is not installed";
    ASSERT_EQ(made, 0) << "mkfs.ext4 -I 128 failed";
    std::string device;
    int error = 0;
    int loop = AttachLoopDevice(&device, &error);
    if (loop < 0 && Unavailable(error)) {
      GTEST_SKIP() << "this machine gives no loop device: " << std::strerror(error);
    }
    ASSERT_GE(loop, 0) << "no loop device could be attached: " << std::strerror(error);
    mounted_ = mount(device.c_str(), mountPoint_.c_str(), "ext4", 0, nullptr) == 0;
    error = errno;
    close(loop);  // the mount holds the device from here on
    if (!mounted_ && Unavailable(error)) {
      GTEST_SKIP() << "this machine does not let a test mount " << device << ": "
                   << std::strerror(error);
    }
    ASSERT_TRUE(mounted_) << device << ": " << std::strerror(error);
    // The point of the file system: time stamps in whole seconds.
    const std::string probe = mountPoint_ + "/probe";
    ASSERT_EQ(mkdir(probe.c_str(), 0755), 0);
    struct stat st;
    ASSERT_EQ(stat(probe.c_str(), &st), 0);
    ASSERT_EQ(st.st_ctim.tv_nsec, 0) << "the image's time stamps are finer than a second";
    rmdir(probe.c_str());
    setenv("TMPDIR", mountPoint_.c_str(), 1);
    scratch_.emplace();
    if (temp != nullptr) {
      setenv("TMPDIR", temp, 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  void TearDown() override {
    scratch_.reset();
    if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
    if (!image_.empty()) unlink(image_.c_str());
    if (!mountPoint_.empty()) rmdir(mountPoint_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
  }

  // Errors that say the machine has no loop devices for this process (a
  // container without them, say), as opposed to a fault of the test.
  static bool Unavailable(int error) {
    return error == EPERM || error == EACCES || error == ENOENT || error == ENXIO ||
           error == ENODEV;
  }

  // A free loop device backed by the image, open; it lets go of the image
  // once nothing holds it (the mount made through it, this descriptor). -1
  // with the reason in `*error` after a failure.
  int AttachLoopDevice(std::string* device, int* error) {
    int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
      *error = errno;
      return -1;
    }
    int image = open(image_.c_str(), O_RDWR | O_CLOEXEC);
    int attached = -1;
    *error = image < 0 ? errno : 0;
    // Another process may take the free device first.
    for (int attempt = 0; attempt < 20 && attached < 0 && image >= 0; ++attempt) {
      int number = ioctl(control, LOOP_CTL_GET_FREE);
      if (number < 0) {
        *error = errno;
        break;
      }
      *device = "/dev/loop" + std::to_string(number);
      int loop = open(device->c_str(), O_RDWR | O_CLOEXEC);
      if (loop < 0) {
        *error = errno;
        continue;
      }
      struct loop_config config;
      std::memset(&config, 0, sizeof config);
      config.fd = static_cast<uint32_t>(image);
      config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
      if (ioctl(loop, LOOP_CONFIGURE, &config) == 0) {
        attached = loop;
      } else {
        *error = errno;
        close(loop);
      }
    }
    if (image >= 0) close(image);
    close(control);
    return attached;
  }

  std::wstring Key(const std::wstring& relative) const {
    return scratch_->base() + L"\\" + relative;
  }

  // Sleeps into the next second of the clock, so that what follows within
  // a few milliseconds gets one time stamp.
  static void StartOfATick() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    usleep(static_cast<useconds_t>((1000000000L - now.tv_nsec) / 1000 + 20000));
  }

  std::string folder_, image_, mountPoint_;
  bool mounted_ = false;
  std::optional<platform::ScratchRegistry> scratch_;
};

// A value rewritten in another spelling (deleted, read as absent, made
// again) within one tick of the clock: the read after it finds the value,
// whoever made it.
struct CreatorCase {
  const char* label;
  void (*create)(const std::wstring& key, const std::wstring& name, uint32_t value);
};

class CoarseClockCreatorTest : public CoarseClockTest,
                               public ::testing::WithParamInterface<CreatorCase> {};

TEST_P(CoarseClockCreatorTest, AValueRewrittenInAnotherSpellingWithinOneTickIsFound) {
  const std::wstring key = Key(L"K");
  for (uint32_t round = 1; round <= 3 && !HasFailure(); ++round) {
    WriteDword(key, L"Name", 0);
    RegistryKey reader = RegistryKey::Open(key, KeyAccess::kRead);
    StartOfATick();
    ASSERT_TRUE(platform::DeleteValue(key, L"Name"));
    uint32_t number = 0;
    ASSERT_EQ(reader.QueryValue(L"name", &number, sizeof number).status, QueryStatus::kAbsent);
    GetParam().create(key, L"NAME", round);
    EXPECT_TRUE(reader.QueryValue(L"name", &number, sizeof number)) << "round " << round;
    EXPECT_EQ(number, round);
    ASSERT_TRUE(platform::DeleteValue(key, L"NAME"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Creators, CoarseClockCreatorTest,
    ::testing::Values(
        CreatorCase{"AnotherProcess",
                    [](const std::wstring& key, const std::wstring& name, uint32_t value) {
                      RunWriter({L"set", key, name, std::to_wstring(value)});
                    }},
        CreatorCase{"AnotherHandleOfThisProcess",
                    [](const std::wstring& key, const std::wstring& name, uint32_t value) {
                      EXPECT_TRUE(RegistryKey::Open(key, KeyAccess::kWrite).SetDword(name, value));
                    }}),
    [](const ::testing::TestParamInfo<CreatorCase>& info) { return info.param.label; });

// As an import makes a key and writes a file that names one value three
// times, all within one tick: one value, in the first spelling, holding the
// last data.
TEST_F(CoarseClockTest, NamesAlikeButForCaseWrittenIntoANewKeyMakeOneValue) {
  const std::wstring key = Key(L"Imported");
  StartOfATick();
  ASSERT_TRUE(platform::CreateKey(key));
  RegistryKey writer = RegistryKey::Open(key, KeyAccess::kWrite);
  EXPECT_TRUE(writer.SetDword(L"Dup", 1));
  EXPECT_TRUE(writer.SetDword(L"DUP", 2));
  EXPECT_TRUE(writer.SetDword(L"dup", 3));
  EXPECT_EQ(platform::ListValueNames(key), std::vector<std::wstring>{L"Dup"});
  EXPECT_EQ(ReadDword(key, L"dUP"), 3u);
}

}  // namespace
}  // namespace zorvamx::platform_test
