// The writers' lock of a key in the Linux stand-in: a file in the key's
// folder that only the key's owner may open. Whatever else is found at its
// name (a link, a FIFO, a file others may open, a hard link) is neither
// followed, nor waited on, nor used: the key's owner replaces it, and the
// writes get done.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/linux/folder_lock_linux.h"
#include "platform/scratch_fixture.h"
#include "support/standin_folder_linux.h"

namespace zorvamx::platform_test {
namespace {

using zorvamx::testing::FolderOf;
using zorvamx::testing::ReadDword;

struct PlantedLock {
  const char* label;
  // Puts it at `path`; `elsewhere` is a file of this user's, mode 0644.
  bool (*plant)(const std::string& path, const std::string& elsewhere);
};

class PlantedLockTest : public ScratchTest, public ::testing::WithParamInterface<PlantedLock> {};

TEST_P(PlantedLockTest, IsReplacedByTheKeysOwnerAndNeverFollowed) {
  const std::wstring key = Key(L"K");
  ASSERT_TRUE(platform::CreateKey(key));
  const std::string lock =
      FolderOf(scratch_.rootFolder(), key) + "/" + platform::standin::kLockFileName;
  const std::string elsewhere = scratch_.rootFolder() + "-elsewhere";
  {
    std::ofstream out(elsewhere);
    out << "not a lock\n";
  }
  ASSERT_EQ(chmod(elsewhere.c_str(), 0644), 0);
  ASSERT_TRUE(GetParam().plant(lock, elsewhere));
  WriteDword(key, L"V", 1);
  WriteDword(key, L"W", 2);
  EXPECT_EQ(ReadDword(key, L"V"), 1u);
  EXPECT_EQ(ReadDword(key, L"W"), 2u);
  struct stat st;
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(st.st_uid, geteuid());
  ASSERT_EQ(stat(elsewhere.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  std::ifstream in(elsewhere);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "not a lock\n");
  unlink(elsewhere.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Planted, PlantedLockTest,
    ::testing::Values(PlantedLock{"LinkToAFile",
                                  [](const std::string& path, const std::string& elsewhere) {
                                    return symlink(elsewhere.c_str(), path.c_str()) == 0;
                                  }},
                      PlantedLock{"HardLinkToAFile",
                                  [](const std::string& path, const std::string& elsewhere) {
                                    return chmod(elsewhere.c_str(), 0600) == 0 &&
                                           link(elsewhere.c_str(), path.c_str()) == 0 &&
                                           chmod(elsewhere.c_str(), 0644) == 0;
                                  }},
                      PlantedLock{"Fifo",
                                  [](const std::string& path, const std::string&) {
                                    return mkfifo(path.c_str(), 0600) == 0;
                                  }},
                      PlantedLock{"FileOthersMayOpen",
                                  [](const std::string& path, const std::string&) {
                                    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                                    return fd >= 0 && fchmod(fd, 0644) == 0 && close(fd) == 0;
                                  }}),
    [](const ::testing::TestParamInfo<PlantedLock>& info) { return info.param.label; });

}  // namespace
}  // namespace zorvamx::platform_test
