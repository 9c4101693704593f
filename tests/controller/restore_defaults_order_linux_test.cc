// The order of RestoreDefaults' writes (main switch, 3D, automatic volume),
// seen as the stand-in's value files are renamed into place.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/controller_fixture.h"
#include "support/standin_folder_linux.h"

namespace zorvamx::testing {
namespace {

// The value files renamed into `fd`'s folder since the last call, in order.
std::vector<std::string> RenamedValues(int fd) {
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return names;
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0 && event->name[0] != '.') names.emplace_back(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  }
}

TEST_F(ControllerTest, RestoreDefaultsWritesMainThen3dThenAutoVolume) {
  WriteSettings(0, 1, 1);
  CreateAndInitialize();
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GE(
      inotify_add_watch(fd, FolderOf(scratch_.rootFolder(), kSettingsKey).c_str(), IN_MOVED_TO), 0);
  controller_->RestoreDefaults();  // the writes are made before it returns
  EXPECT_EQ(RenamedValues(fd), (std::vector<std::string>{Utf8(settings::kEnabledValue),
                                                         Utf8(settings::k3dEnabledValue),
                                                         Utf8(settings::kAutoVolumeEnabledValue)}));
  close(fd);
}

}  // namespace
}  // namespace zorvamx::testing
