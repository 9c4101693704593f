// A controller across fork(): the child has none of the parent's threads.
// Deleting the controller it inherited waits for none of them, and leaves
// the parent's controller watching both keys.
#include <gtest/gtest.h>

#include "support/controller_fixture.h"
#include "support/fork_child.h"
#include "support/fork_safety.h"

namespace zorvamx::testing {
namespace {

namespace keys = settings;

// Far below the 10 s a delete gives each of the four threads: a child that
// waited for even one of them would not be done.
constexpr int kChildDeleteBoundMs = 8000;

TEST_F(ControllerTest, ForkedChildDeletesAnInheritedControllerAtOnceAndLeavesTheParentsAlone) {
  if (!kAllocatorSurvivesFork) {
    GTEST_SKIP() << "AddressSanitizer's allocator may be left locked in a child of threads";
  }
  WriteSettings(1, 1, 1);
  WriteBypass(1, 0);
  CreateAndInitialize(kEndpointId);  // four worker threads
  ExpectViewReaches(ExpectedView({true, true, true, true, false}));
  for (uint32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    pid_t child = Fork([this] {
      controller_.reset();
      return 0;
    });
    ASSERT_GT(child, 0);
    EXPECT_EQ(Reap(child, kChildDeleteBoundMs), 0) << "the child's delete waited or failed";
    // The parent's threads, and their watches, are where they were.
    const bool on = round % 2 != 0;
    WriteDword(kSettingsKey, keys::kAutoVolumeEnabledValue, on ? 1 : 0);
    ExpectViewReaches(ExpectedView({true, true, on, true, false}));
    WriteBypass(1, 1);
    ExpectViewReaches(ExpectedView({true, true, on, true, true}));
    WriteBypass(1, 0);
    ExpectViewReaches(ExpectedView({true, true, on, true, false}));
  }
}

}  // namespace
}  // namespace zorvamx::testing
