// A watched key deleted and made again, and a view that is slow in every
// call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/tooling/process.h"
#include "platform/tooling/registry_admin.h"
#include "support/controller_fixture.h"

namespace zorvamx::testing {
namespace {

using namespace std::chrono_literals;
namespace keys = settings;
using Clock = std::chrono::steady_clock;

// Deleting a controller must end, however slow its view: loose, not a speed
// check.
constexpr auto kDeleteBound = 30s;

class FaultTest : public ControllerTest {
 protected:
  // Deletes the controller, checking the bound, and starts counting any view
  // call that still comes.
  void DeleteController() {
    Clock::time_point start = Clock::now();
    controller_.reset();
    deleted_.store(true);
    EXPECT_LT(Clock::now() - start, kDeleteBound);
  }
  void CountLateCalls() {
    view_.SetHook([this](const ViewCall&) {
      if (deleted_.load()) lateCalls_.fetch_add(1);
    });
  }

  std::atomic<bool> deleted_{false};
  std::atomic<int> lateCalls_{0};
};

// The monitor's watcher ends when its key is deleted. The view keeps the
// last state it was shown: the key's values vanishing is no change of a
// switch (a value that cannot be read leaves the cached state), and the key
// made again is another key, which nothing watches. Commands still write by
// path, so they reach the new key.
TEST_F(FaultTest, SettingsKeyDeletedAndMadeAgainLeavesTheLastState) {
  WriteSettings(1, 0, 0);
  CountLateCalls();
  CreateAndInitialize();
  const ShownView before = ExpectedView({true, false, false, true, false});
  ExpectViewReaches(before);

  ASSERT_TRUE(platform::DeleteKeyTree(kSettingsKey));
  WriteSettings(1, 1, 1);
  view_.WaitForQuiet();
  EXPECT_EQ(view_.state(), before) << Describe(view_.state());

  controller_->ToggleEnabled();  // the cached main switch is on: writes 0
  EXPECT_EQ(ReadDword(kSettingsKey, keys::kEnabledValue), 0u);
  view_.WaitForQuiet();
  EXPECT_EQ(view_.state(), before) << Describe(view_.state());
  DeleteController();

  // A controller made now watches the new key.
  RecordingView fresh;
  ZORVAMXGUIController controller(&fresh, nullptr);
  controller.Initialize();
  EXPECT_EQ(fresh.state(), ExpectedView({false, true, true, true, false}));
  EXPECT_EQ(lateCalls_.load(), 0);
  EXPECT_EQ(view_.GroupFault(), "");
}

// When the effect-property key is deleted, the Linux stand-in (like
// Windows) signals its watcher once more: that last pass reads neither
// bypass value, each counts as 0, so the speaker configuration reads as
// bypassed and every control is greyed out. Wine 8 signals nothing for the
// deleted key itself, and the view keeps the last state. Either way the key
// made again is not watched, and the settings side goes on working.
TEST_F(FaultTest, EffectPropertyKeyDeletedAndMadeAgainIsNoLongerFollowed) {
  WriteSettings(1, 1, 1);
  WriteBypass(1, 0);
  CountLateCalls();
  CreateAndInitialize(kEndpointId);
  const ShownView before = ExpectedView({true, true, true, true, false});
  const ShownView gone = ExpectedView({true, true, true, false, false});
  ExpectViewReaches(before);

  ASSERT_TRUE(platform::DeleteKeyTree(fxKey_));
  view_.WaitForQuiet();
  const ShownView shown = view_.state();
  EXPECT_TRUE(shown == before || shown == gone) << Describe(shown);
  WriteBypass(1, 1);
  view_.WaitForQuiet();
  EXPECT_EQ(view_.state(), shown) << Describe(view_.state());

  WriteDword(kSettingsKey, keys::k3dEnabledValue, 0);
  ExpectViewReaches(ExpectedView({true, false, true, shown == before, false}));
  DeleteController();
  EXPECT_EQ(lateCalls_.load(), 0);
  EXPECT_EQ(view_.GroupFault(), "");
}

// Every view call takes 40 ms, so a whole refresh takes about a third of a
// second, while both keys change. The delete waits for the group in
// progress, no longer, and nothing reaches the view after it.
TEST_F(FaultTest, SlowViewStillLetsTheDeleteReturn) {
  WriteSettings(1, 1, 1);
  WriteBypass(1, 0);
  view_.SetDelay(40ms);
  CountLateCalls();
  CreateAndInitialize(kEndpointId);
  std::vector<std::wstring> settingsFlip{platform::SiblingExecutable(L"zorvamx_test_writer"),
                                         L"flip",
                                         kSettingsKey,
                                         keys::kEnabledValue,
                                         L"100",
                                         L"5"};
  std::vector<std::wstring> fxFlip{platform::SiblingExecutable(L"zorvamx_test_writer"),
                                   L"flip",
                                   fxKey_,
                                   kRecordingValue,
                                   L"100",
                                   L"5"};
  std::unique_ptr<platform::ChildProcess> settingsWriter =
      platform::ChildProcess::Start(settingsFlip);
  std::unique_ptr<platform::ChildProcess> fxWriter = platform::ChildProcess::Start(fxFlip);
  ASSERT_NE(settingsWriter, nullptr);
  ASSERT_NE(fxWriter, nullptr);
  // Both dispatchers are busy in the view by now.
  ASSERT_TRUE(view_.WaitForGroups(view_.GroupCount() + 2));
  DeleteController();
  EXPECT_EQ(settingsWriter->WaitFor(60000), 0);
  EXPECT_EQ(fxWriter->WaitFor(60000), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(lateCalls_.load(), 0);
  EXPECT_EQ(view_.GroupFault(), "");
}

}  // namespace
}  // namespace zorvamx::testing
