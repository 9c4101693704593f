#include "controller/zorvamx_gui_controller.h"
#include "controller/zorvamx_gui_controller_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>

#include "monitor/registry_value_changed_observer.h"
#include "platform/tooling/process.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "support/controller_fixture.h"
#include "support/expected_view.h"

namespace zorvamx::testing {
namespace {

using namespace std::chrono_literals;
namespace keys = settings;

TEST_F(ControllerTest, AbsentKeyAndNoEndpointShowAllOnAndEveryControlEnabled) {
  for (const wchar_t* endpointId : {static_cast<const wchar_t*>(nullptr), L""}) {
    RecordingView view;
    ZORVAMXGUIController controller(&view, endpointId);
    controller.Initialize();
    EXPECT_EQ(view.state(), ExpectedView({true, true, true, true, false}))
        << Describe(view.state());
    EXPECT_EQ(view.GroupCount(), 1u);
    EXPECT_EQ(view.GroupFault(), "");
  }
}

struct SwitchCase {
  uint32_t enabled, threeD, autoVolume;
  // In control order: main switch, 3D, automatic volume, restore defaults; 1 means the control can
  // be used.
  int enabledStates[4];
};

class ControlStatesTest : public ControllerTest,
                          public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ControlStatesTest, FollowTheSwitchesWhileActive) {
  const SwitchCase& c = GetParam();
  WriteSettings(c.enabled, c.threeD, c.autoVolume);
  CreateAndInitialize();
  ShownView state = view_.state();
  for (int control = 0; control < 4; ++control)
    EXPECT_EQ(state.enabled[control], c.enabledStates[control]) << "control " << control;
  EXPECT_EQ(state.values[0], c.enabled ? 1 : 0);
  EXPECT_EQ(state.values[1], c.threeD ? 1 : 0);
  EXPECT_EQ(state.values[2], c.autoVolume ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Switches, ControlStatesTest,
                         ::testing::Values(
                             // The restored state itself: nothing to restore.
                             SwitchCase{1, 0, 0, {1, 1, 1, 0}}, SwitchCase{1, 1, 0, {1, 1, 1, 1}},
                             SwitchCase{1, 0, 1, {1, 1, 1, 1}},
                             // Main off greys out 3D and automatic volume.
                             SwitchCase{0, 0, 0, {1, 0, 0, 1}}, SwitchCase{0, 1, 1, {1, 0, 0, 1}},
                             SwitchCase{5, 0, 0, {1, 1, 1, 0}}),
                         [](const auto& info) {
                           // The name is built from the inputs, for example
                           // Main5ThreeD0AutoVolume0. Test names must be unique within a suite, so
                           // two rows with the same three switches would clash.
                           const SwitchCase& c = info.param;
                           return "Main" + std::to_string(c.enabled) + "ThreeD" +
                                  std::to_string(c.threeD) + "AutoVolume" +
                                  std::to_string(c.autoVolume);
                         });

// Three switches and two bypass conditions, each with two states, give 2^5 = 32 combinations.
static_assert(kEnableRuleRows == 32, "the enable rule has a row for every combination");

class EnableRuleTest : public ControllerTest, public ::testing::WithParamInterface<EnableRow> {};

// The product against the table, through the registry and the endpoint.
TEST_P(EnableRuleTest, InitializeShowsTheRowsEnabledStates) {
  const HostState& row = GetParam().state;
  WriteSettings(row.enabled, row.threeD, row.autoVolume);
  WriteBypass(row.speakerModeSupported ? 1 : 0, row.recordingBypassed ? 1 : 0);
  CreateAndInitialize(kEndpointId);
  const ShownView state = view_.state();
  for (int control = 0; control < ZORVAMXControlCount; ++control)
    EXPECT_EQ(state.enabled[control], GetParam().controls[control]) << "control " << control;
  EXPECT_EQ(state.speakerModeSupported, row.speakerModeSupported ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, EnableRuleTest, ::testing::ValuesIn(kEnableRule),
                         [](const auto& info) {
                           const HostState& r = info.param.state;
                           return "Main" + std::to_string(r.enabled) + "ThreeD" +
                                  std::to_string(r.threeD) + "AutoVolume" +
                                  std::to_string(r.autoVolume) + "Speaker" +
                                  std::to_string(r.speakerModeSupported) + "Recording" +
                                  std::to_string(r.recordingBypassed);
                         });

TEST_F(ControllerTest, ConstructionTouchesNeitherRegistryNorView) {
  Create(kEndpointId);
  EXPECT_EQ(view_.callCount(), 0u);
  controller_.reset();  // deleting a never-initialized controller
  EXPECT_EQ(view_.callCount(), 0u);
  // The key cannot be opened, which shows that neither the constructor nor the destructor created
  // it.
  EXPECT_FALSE(platform::RegistryKey::Open(kSettingsKey, platform::KeyAccess::kRead));
}

// Either command would leave a trace if it ran: the toggle turns the main switch from 1 to 0, and
// RestoreDefaults clears 3D.
TEST_F(ControllerTest, CommandsBeforeInitializeDoNothing) {
  WriteSettings(1, 1, 1);
  Create();
  controller_->ToggleEnabled();
  controller_->RestoreDefaults();
  EXPECT_EQ(ReadDword(kSettingsKey, keys::kEnabledValue), 1u);
  EXPECT_EQ(ReadDword(kSettingsKey, keys::k3dEnabledValue), 1u);
  EXPECT_EQ(view_.callCount(), 0u);
}

TEST_F(ControllerTest, SecondInitializeDoesNothing) {
  CreateAndInitialize();
  size_t calls = view_.callCount();
  controller_->Initialize();
  EXPECT_EQ(view_.callCount(), calls);
}

// A command writes the registry at once; the view follows from the settings
// dispatcher, in whole groups.
struct CommandCase {
  const char* name;
  // A pointer to a member of the interface lets one test body issue any of the commands through
  // the controller.
  void (ZORVAMXGUIControllerInterface::*command)();
  uint32_t before[3];  // main, 3D, automatic volume
  uint32_t after[3];
};

// Each row also fixes what a command must leave alone. Turning the main switch on from {0, 1, 0}
// keeps 3D at 1, for instance; RestoreDefaults alone changes all three.
const CommandCase kCommandCases[] = {
    {"ToggleEnabledFromOn", &ZORVAMXGUIControllerInterface::ToggleEnabled, {1, 0, 0}, {0, 0, 0}},
    {"ToggleEnabledFromOff", &ZORVAMXGUIControllerInterface::ToggleEnabled, {0, 1, 0}, {1, 1, 0}},
    {"Toggle3dEnabled", &ZORVAMXGUIControllerInterface::Toggle3dEnabled, {1, 1, 1}, {1, 0, 1}},
    {"ToggleAutoVolumeEnabled",
     &ZORVAMXGUIControllerInterface::ToggleAutoVolumeEnabled,
     {1, 0, 1},
     {1, 0, 0}},
    {"RestoreDefaults", &ZORVAMXGUIControllerInterface::RestoreDefaults, {0, 1, 1}, {1, 0, 0}},
};

class CommandTest : public ControllerTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTest, WritesAtOnceAndTheViewFollowsOnTheDispatcher) {
  const CommandCase& c = GetParam();
  WriteSettings(c.before[0], c.before[1], c.before[2]);
  CreateAndInitialize();
  const size_t initialCalls = view_.callCount();
  (controller_.get()->*c.command)();
  EXPECT_EQ(ReadDword(kSettingsKey, keys::kEnabledValue), c.after[0]);
  EXPECT_EQ(ReadDword(kSettingsKey, keys::k3dEnabledValue), c.after[1]);
  EXPECT_EQ(ReadDword(kSettingsKey, keys::kAutoVolumeEnabledValue), c.after[2]);
  ExpectViewReaches(ExpectedView({c.after[0] != 0, c.after[1] != 0, c.after[2] != 0}));
  std::vector<ViewCall> calls = view_.calls();
  ASSERT_GT(calls.size(), initialCalls);
  EXPECT_NE(calls[initialCalls].thread, std::this_thread::get_id());
  EXPECT_EQ(calls[initialCalls].kind, ViewCall::kValue);
  EXPECT_EQ(view_.GroupFault(), "");
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The dispatcher's group after a toggle, call by call: the three values,
// the speaker mode, then the four enabled states.
TEST_F(ControllerTest, AToggleBringsOneWholeGroupOfTheNewState) {
  WriteSettings(1, 0, 0);
  CreateAndInitialize();
  const size_t initialCalls = view_.callCount();
  controller_->ToggleEnabled();
  ExpectViewReaches(ExpectedView({false, false, false, true, false}));
  struct Call {
    ViewCall::Kind kind;
    int control;
    double value;
  };
  const Call expected[] = {
      {ViewCall::kValue, ZORVAMXControlMainSwitch, 0.0},
      {ViewCall::kValue, ZORVAMXControl3d, 0.0},
      {ViewCall::kValue, ZORVAMXControlAutoVolume, 0.0},
      {ViewCall::kSpeakerSupported, -1, 0.0},
      {ViewCall::kEnabled, ZORVAMXControlMainSwitch, 1.0},
      {ViewCall::kEnabled, ZORVAMXControl3d, 0.0},
      {ViewCall::kEnabled, ZORVAMXControlAutoVolume, 0.0},
      {ViewCall::kEnabled, ZORVAMXControlRestoreDefaults, 1.0},
  };
  const std::vector<ViewCall> calls = view_.calls();
  ASSERT_EQ(calls.size(), initialCalls + std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ViewCall& call = calls[initialCalls + i];
    EXPECT_EQ(call.kind, expected[i].kind) << "call " << i;
    EXPECT_EQ(call.control, expected[i].control) << "call " << i;
    EXPECT_EQ(call.value, expected[i].value) << "call " << i;
  }
}

// "DisableSpeakerModeMonitoring" is read at each speaker-mode report: a
// change of it alone neither redraws nor unlocks the commands.
TEST_F(ControllerTest, SpeakerModeMonitoringTakesEffectAtTheNextSpeakerModeReport) {
  WriteSettings(1, 1, 1);
  auto core = std::make_shared<ZORVAMXGUIControllerCore>(&view_);
  core->FinishInitialize();
  core->OnSpeakerModeChanged(/*bypassed=*/true);
  ASSERT_EQ(view_.state(), ExpectedView({true, true, true, false, false}))
      << Describe(view_.state());
  const size_t calls = view_.callCount();

  WriteDword(kSettingsKey, keys::kDisableSpeakerModeMonitoringValue, 1);
  platform::RegistryKey key = platform::RegistryKey::Open(kSettingsKey, platform::KeyAccess::kRead);
  ASSERT_TRUE(key);
  ZORVAMXGUIControllerCore::SettingsObserverOf(core)->OnRegistryValueChanged(key);
  EXPECT_EQ(view_.callCount(), calls);
  core->ToggleEnabled();
  EXPECT_EQ(ReadDword(kSettingsKey, keys::kEnabledValue), 1u);

  core->OnSpeakerModeChanged(/*bypassed=*/true);
  EXPECT_EQ(view_.state(), ExpectedView({true, true, true, true, false}))
      << Describe(view_.state());
  core->ToggleEnabled();
  EXPECT_EQ(ReadDword(kSettingsKey, keys::kEnabledValue), 0u);
}

TEST_F(ControllerTest, TwoTogglesBeforeTheDeliveryWriteTheSameValue) {
  WriteSettings(1, 1, 1);
  HoldViewCalls();
  CreateAndInitialize();
  // The settings dispatcher is held inside the view while the toggles are
  // made.
  ASSERT_TRUE(HoldTheSettingsDispatcherAfterWriting(keys::k3dEnabledValue, 0));
  controller_->ToggleEnabled();
  controller_->ToggleEnabled();
  EXPECT_EQ(ReadDword(kSettingsKey, keys::kEnabledValue), 0u);
  hold_->Release();
  ExpectViewReaches(ExpectedView({false, false, true, true, false}));
  // The hook uses this body's locals: no view call may come after it.
  controller_.reset();
}

TEST_F(ControllerTest, AWriteMadeTheMomentInitializeReturnsIsShown) {
  for (uint32_t round = 0; round < 10; ++round) {
    RecordingView view;
    WriteSettings(1, 1, 1);
    {
      ZORVAMXGUIController controller(&view, nullptr);
      controller.Initialize();
      WriteDword(kSettingsKey, keys::kEnabledValue, 0);
      EXPECT_TRUE(view.WaitForState(ExpectedView({false, true, true, true, false})))
          << "round " << round << ": " << Describe(view.state());
    }
  }
}

TEST_F(ControllerTest, OutsideWritesReachTheView) {
  WriteSettings(1, 1, 1);
  CreateAndInitialize();
  RunWriter({L"set", kSettingsKey, keys::kAutoVolumeEnabledValue, L"0"});
  ExpectViewReaches(ExpectedView({true, true, false, true, false}));
}

// Changes that leave every switch as it was make no view call.
TEST_F(ControllerTest, WritesThatChangeNoSwitchStateLeaveTheViewAlone) {
  WriteSettings(1, 1, 1);
  CreateAndInitialize();
  size_t calls = view_.callCount();
  WriteDword(kSettingsKey, keys::k3DSoundTargetValue, 4);
  // The main switch goes from 1 to 5, which is still on, so the stored number changes but the
  // switch state does not.
  WriteDword(kSettingsKey, keys::kEnabledValue, 5);
  WriteDword(kSettingsKey, L"Marker", 1);
  // No event marks a call that never comes, so the test allows a fixed time for one to arrive.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(view_.callCount(), calls);
}

TEST_F(ControllerTest, ToggleWithoutWriteAccessChangesNothing) {
  WriteSettings(1, 1, 1);
  bool supported = true;
  // The callback captures nothing, so it builds its own view and controller and hands its whole
  // verdict back as one bool.
  bool unchanged = platform::RunUnprivileged(
      [](void*) {
        RecordingView view;
        size_t calls;
        {
          ZORVAMXGUIController controller(&view, nullptr);
          controller.Initialize();
          // Counted after Initialize, so that only calls caused by the two refused commands, or by
          // a notification during the pause, could raise it.
          calls = view.callCount();
          controller.ToggleEnabled();
          controller.RestoreDefaults();
          std::this_thread::sleep_for(200ms);
        }
        return view.callCount() == calls && ReadDword(kSettingsKey, keys::kEnabledValue) == 1u &&
               ReadDword(kSettingsKey, keys::k3dEnabledValue) == 1u;
      },
      nullptr, &supported);
  // Must come before the check of the result, which means nothing when the callback could not run
  // without write access.
  if (!supported) GTEST_SKIP() << "this platform cannot drop write access in a test";
  EXPECT_TRUE(unchanged);
}

// Receiver operations fired from two threads at once: every group reaches the
// view whole, and the last one shows the final state.
TEST_F(ControllerTest, GroupsFromTwoThreadsNeverInterleave) {
  view_.SetDelay(20us);
  auto core = std::make_shared<ZORVAMXGUIControllerCore>(&view_);
  platform::RegistryKey key = platform::RegistryKey::Open(kSettingsKey, platform::KeyAccess::kRead);
  if (key) core->ReloadSettings(key);
  core->FinishInitialize();
  std::atomic<bool> go{false};
  std::thread settingsSide([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) core->OnEnabledChanged(1);
  });
  std::thread endpointSide([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
      core->OnRecordingStreamModeChanged(i % 2 == 0);
      core->OnSpeakerModeChanged(i % 3 == 0);
    }
  });
  go.store(true);
  settingsSide.join();
  endpointSide.join();
  EXPECT_EQ(view_.GroupFault(), "");
  // Last reports: recording 199 -> not bypassed, speaker 199 -> not bypassed.
  EXPECT_EQ(view_.state(), ExpectedView({true, true, true, true, false}))
      << Describe(view_.state());
}

}  // namespace
}  // namespace zorvamx::testing
