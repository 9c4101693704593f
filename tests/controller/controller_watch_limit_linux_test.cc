// A controller whose keys cannot be watched, in a child that meets an
// inotify limit of 0 in a user namespace of its own: it still shows what it
// read, and tells its host why it does not watch (for the panel to say so).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/controller_fixture.h"
#include "support/fork_child.h"

namespace zorvamx::testing {
namespace {

// Exit codes of the child beside 0.
constexpr int kNoNamespace = 70;
constexpr int kNoLimit = 71;
constexpr int kWrongView = 72;
constexpr int kWrongError = 73;

bool WriteFile(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && written;
}

// Makes this (single-threaded) process the root of a user namespace of its
// own, the same user outside, with the inotify limit `limit` set to 0 there.
// 0, or the child's exit code that tells what was refused.
int EnterNamespaceWithLimitZero(const char* limit) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER) != 0 || !WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    return kNoNamespace;
  }
  return WriteFile(std::string("/proc/sys/user/") + limit, "0") ? 0 : kNoLimit;
}

struct WatchLimit {
  const char* label;
  const char* limit;  // in /proc/sys/user
  int error;          // what the change request says
};

class ControllerWatchLimitTest : public ControllerTest,
                                 public ::testing::WithParamInterface<WatchLimit> {};

TEST_P(ControllerWatchLimitTest, ShowsWhatItReadAndTellsWhyItCannotWatch) {
  const WatchLimit& c = GetParam();
  WriteSettings(1, 0, 1);
  WriteBypass(1, 0);
  // No thread of the library runs yet: the child may make the namespace.
  pid_t child = Fork([&c] {
    if (int refused = EnterNamespaceWithLimitZero(c.limit)) return refused;
    RecordingView view;
    ZORVAMXGUIController controller(&view, kEndpointId);
    controller.Initialize();
    if (!(view.state() == ExpectedView({true, false, true, true, false}))) return kWrongView;
    return controller.ChangeRequestError() == c.error ? 0 : kWrongError;
  });
  ASSERT_GT(child, 0);
  int code = Reap(child, 60000);
  if (code == kNoNamespace) {
    GTEST_SKIP() << "needs a user namespace of its own, which is refused to the child here "
                    "(as it is under ThreadSanitizer)";
  }
  if (code == kNoLimit) {
    GTEST_SKIP() << "needs to set /proc/sys/user/" << c.limit << " in a user namespace";
  }
  EXPECT_EQ(code, 0) << (code == kWrongView    ? "the view does not show what was read"
                         : code == kWrongError ? "another error, or none, was told"
                                               : "the child failed");
  // Here, where the keys are watched, nothing is told.
  CreateAndInitialize(kEndpointId);
  ExpectViewReaches(ExpectedView({true, false, true, true, false}));
  EXPECT_EQ(controller_->ChangeRequestError(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ControllerWatchLimitTest,
    ::testing::Values(WatchLimit{"NoInstance", "max_inotify_instances", EUSERS},
                      WatchLimit{"NoWatch", "max_inotify_watches", ENOSPC}),
    [](const ::testing::TestParamInfo<WatchLimit>& info) { return info.param.label; });

}  // namespace
}  // namespace zorvamx::testing
