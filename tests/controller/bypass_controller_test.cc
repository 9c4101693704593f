// The controller with an endpoint: the bypass state at Initialize and while
// the window is open, commands while bypassed, and both monitors at work.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/tooling/process.h"
#include "platform/tooling/registry_admin.h"
#include "support/controller_fixture.h"
#include "support/fake_clock.h"

namespace zorvamx::testing {
namespace {

using namespace std::chrono_literals;

// One row pairs the registry values written before Initialize with the two results expected in the
// view. The first three numbers are input; speakerSupported and recordingBypassed are the outcome.
struct StartCase {
  const char* name;
  int speakerMode;  // -1: absent
  uint32_t recording;
  uint32_t monitoringDisabled;
  bool speakerSupported, recordingBypassed;
};

class BypassAtStartTest : public ControllerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(BypassAtStartTest, DecidesTheControlsBeforeTheFirstRefresh) {
  const StartCase& c = GetParam();
  WriteSettings(1, 1, 0);
  WriteDword(kSettingsKey, settings::kDisableSpeakerModeMonitoringValue, c.monitoringDisabled);
  WriteDword(fxKey_, kRecordingValue, c.recording);
  if (c.speakerMode >= 0) WriteDword(fxKey_, kSpeakerModeValue, c.speakerMode);
  CreateAndInitialize(kEndpointId);
  EXPECT_EQ(view_.state(),
            ExpectedView({true, true, false, c.speakerSupported, c.recordingBypassed}))
      << Describe(view_.state());
  // One report from each observer, then the refresh.
  EXPECT_EQ(view_.GroupCount(), 3u);
  EXPECT_EQ(view_.GroupFault(), "");
  // The speaker mode reports first, while the recording stream still counts
  // as not bypassed; the recording stream's report follows.
  const std::vector<ShownView> shown = view_.ShownAfterEachGroup();
  ASSERT_GE(shown.size(), 2u);
  const HostState afterEach[] = {{true, true, false, c.speakerSupported, false},
                                 {true, true, false, c.speakerSupported, c.recordingBypassed}};
  for (int report = 0; report < 2; ++report) {
    const ShownView expected = ExpectedView(afterEach[report]);
    EXPECT_EQ(shown[report].speakerModeSupported, expected.speakerModeSupported)
        << "report " << report;
    for (int control = 0; control < ZORVAMXControlCount; ++control)
      EXPECT_EQ(shown[report].enabled[control], expected.enabled[control])
          << "report " << report << ", control " << control;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BypassAtStartTest,
    ::testing::Values(StartCase{"Running", 1, 0, 0, true, false},
                      StartCase{"SpeakerModeBypassed", 0, 0, 0, false, false},
                      StartCase{"SpeakerModeAbsent", -1, 0, 0, false, false},
                      StartCase{"SpeakerModeMonitoringDisabled", 0, 0, 1, true, false},
                      StartCase{"RecordingOnly", 1, 1, 0, true, true},
                      StartCase{"MonitoringDisabledStillSeesRecording", 0, 1, 1, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each command, under each kind of bypass, writes nothing: every switch
// starts on, which each command would change.
struct BypassedCommandCase {
  const char* name;
  void (ZORVAMXGUIControllerInterface::*command)();
  uint32_t speakerMode, recording;
};

const BypassedCommandCase kBypassedCommandCases[] = {
    {"ToggleEnabledWhileRecording", &ZORVAMXGUIControllerInterface::ToggleEnabled, 1, 1},
    {"Toggle3dEnabledWhileRecording", &ZORVAMXGUIControllerInterface::Toggle3dEnabled, 1, 1},
    {"ToggleAutoVolumeEnabledWhileRecording",
     &ZORVAMXGUIControllerInterface::ToggleAutoVolumeEnabled, 1, 1},
    {"RestoreDefaultsWhileRecording", &ZORVAMXGUIControllerInterface::RestoreDefaults, 1, 1},
    {"ToggleEnabledInAnUnsupportedSpeakerMode", &ZORVAMXGUIControllerInterface::ToggleEnabled, 0,
     0},
    {"Toggle3dEnabledInAnUnsupportedSpeakerMode", &ZORVAMXGUIControllerInterface::Toggle3dEnabled,
     0, 0},
    {"ToggleAutoVolumeEnabledInAnUnsupportedSpeakerMode",
     &ZORVAMXGUIControllerInterface::ToggleAutoVolumeEnabled, 0, 0},
    {"RestoreDefaultsInAnUnsupportedSpeakerMode", &ZORVAMXGUIControllerInterface::RestoreDefaults,
     0, 0},
};

class BypassedCommandTest : public ControllerTest,
                            public ::testing::WithParamInterface<BypassedCommandCase> {};

TEST_P(BypassedCommandTest, WritesNothing) {
  const BypassedCommandCase& c = GetParam();
  WriteSettings(1, 1, 1);
  WriteBypass(c.speakerMode, c.recording);
  CreateAndInitialize(kEndpointId);
  (controller_.get()->*c.command)();
  EXPECT_EQ(ReadDword(kSettingsKey, settings::kEnabledValue), 1u);
  EXPECT_EQ(ReadDword(kSettingsKey, settings::k3dEnabledValue), 1u);
  EXPECT_EQ(ReadDword(kSettingsKey, settings::kAutoVolumeEnabledValue), 1u);
}

INSTANTIATE_TEST_SUITE_P(Commands, BypassedCommandTest, ::testing::ValuesIn(kBypassedCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, RecordingStreamOnAndOffWhileTheWindowIsOpen) {
  WriteSettings(1, 0, 0);
  WriteBypass(1, 0);
  CreateAndInitialize(kEndpointId);
  size_t initialCalls = view_.callCount();
  RunWriter({L"set", fxKey_, kRecordingValue, L"1"});
  ExpectViewReaches(ExpectedView({true, false, false, true, true}));
  EXPECT_NE(view_.calls()[initialCalls].thread, std::this_thread::get_id());
  WriteDword(fxKey_, kRecordingValue, 0);
  ExpectViewReaches(ExpectedView({true, false, false, true, false}));
  EXPECT_EQ(view_.GroupFault(), "");
}

TEST_F(ControllerTest, ABypassChangeMadeTheMomentInitializeReturnsIsShown) {
  for (uint32_t round = 0; round < 10; ++round) {
    RecordingView view;
    WriteBypass(1, 0);
    {
      ZORVAMXGUIController controller(&view, kEndpointId);
      controller.Initialize();
      WriteDword(fxKey_, kRecordingValue, 1);
      EXPECT_TRUE(view.WaitForState(ExpectedView({true, true, true, true, true})))
          << "round " << round << ": " << Describe(view.state());
    }
  }
}

TEST_F(ControllerTest, AnUnrelatedValueChangeGivesOneReportFromEachObserver) {
  WriteBypass(1, 0);
  CreateAndInitialize(kEndpointId);
  view_.WaitForQuiet();
  size_t groups = view_.GroupCount();
  WriteDword(fxKey_, L"Unrelated", 7);
  EXPECT_TRUE(view_.WaitForGroups(groups + 2));
  view_.WaitForQuiet();
  EXPECT_EQ(view_.GroupCount(), groups + 2);
  EXPECT_EQ(view_.state(), ExpectedView({true, true, true, true, false}));
}

// Neither monitor waits for a quiet period: with the clock standing still,
// a change of either key still reaches the view.
struct StillClockCase {
  const char* name;
  void (*change)(const std::wstring& fxKey);
  HostState shown;  // afterwards
};

const StillClockCase kStillClockCases[] = {
    {"Settings",
     [](const std::wstring&) { WriteDword(kSettingsKey, settings::kEnabledValue, 0); },
     {false, true, true}},
    {"Bypass",
     [](const std::wstring& fxKey) { WriteDword(fxKey, kRecordingValue, 1); },
     {true, true, true, true, true}},
};

class StillClockTest : public ControllerTest, public ::testing::WithParamInterface<StillClockCase> {
 protected:
  FakeClock clock_;  // never advanced
};

TEST_P(StillClockTest, ChangesReachTheView) {
  WriteSettings(1, 1, 1);
  WriteBypass(1, 0);
  CreateAndInitialize(kEndpointId);
  ExpectViewReaches(ExpectedView({true, true, true}));
  GetParam().change(fxKey_);
  ExpectViewReaches(ExpectedView(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Keys, StillClockTest, ::testing::ValuesIn(kStillClockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, HostileEndpointIdentifiersGiveASilentMonitor) {
  const std::wstring hostile[] = {
      L"{0.0.0.00000000}.{..\\..\\..\\..\\..\\..",
      L"{..",
      L"{.\\.\\x",
      L"{a\\\\b",
      std::wstring(L"{") + std::wstring(5000, L'a'),
      std::wstring(L"{ab") + L'\0' + L"cd",
      L"{no closing brace",
  };
  for (const std::wstring& id : hostile) {
    RecordingView view;
    {
      // Passing c_str() ends the sixth identifier at its embedded null, so the controller sees
      // only "{ab".
      ZORVAMXGUIController controller(&view, id.c_str());
      controller.Initialize();
      controller.ToggleEnabled();
    }
    EXPECT_EQ(view.GroupFault(), "");
    // With no speaker-mode report from an endpoint, the view keeps showing the mode as supported.
    EXPECT_TRUE(view.state().speakerModeSupported == 1);
  }
}

// Both monitors busy: one process flips the switches, another the bypass
// values. The view must end in the state the final registry values give.
TEST_F(ControllerTest, BothMonitorsUnderConcurrentWritersEndInTheFinalState) {
  WriteSettings(1, 1, 1);
  WriteBypass(1, 0);
  CreateAndInitialize(kEndpointId);
  auto start = [](std::vector<std::wstring> args) {
    args.insert(args.begin(), platform::SiblingExecutable(L"zorvamx_test_writer"));
    return platform::ChildProcess::Start(args);
  };
  // Odd counts end both flips on 1: switches on, recording bypassed.
  auto settingsWriter = start({L"flip", kSettingsKey, settings::k3dEnabledValue, L"301"});
  auto bypassWriter = start({L"flip", fxKey_, kRecordingValue, L"301"});
  ASSERT_NE(settingsWriter, nullptr);
  ASSERT_NE(bypassWriter, nullptr);
  EXPECT_EQ(settingsWriter->WaitFor(60000), 0);
  EXPECT_EQ(bypassWriter->WaitFor(60000), 0);
  ExpectViewReaches(ExpectedView({true, true, true, true, true}));
  EXPECT_EQ(view_.GroupFault(), "");
}

TEST_F(ControllerTest, DeletingWhileBothMonitorsAreBusyIsSafe) {
  WriteSettings(1, 1, 1);
  WriteBypass(1, 0);
  auto start = [](std::vector<std::wstring> args) {
    args.insert(args.begin(), platform::SiblingExecutable(L"zorvamx_test_writer"));
    return platform::ChildProcess::Start(args);
  };
  auto settingsWriter = start({L"flip", kSettingsKey, settings::kEnabledValue, L"2000", L"1"});
  auto bypassWriter = start({L"flip", fxKey_, kSpeakerModeValue, L"2000", L"1"});
  for (int round = 0; round < 30; ++round) {
    RecordingView view;
    auto controller = std::make_unique<ZORVAMXGUIController>(&view, kEndpointId);
    controller->Initialize();
    // The pause runs through 0 to 4 ms, so the delete lands at different points of the monitors'
    // work.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
    controller.reset();
    // The count is taken after the delete has returned. A worker still calling the view would
    // raise it during the 2 ms that follow.
    size_t calls = view.callCount();
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(view.callCount(), calls) << "a view call after the delete returned";
  }
  EXPECT_EQ(settingsWriter->WaitFor(60000), 0);
  EXPECT_EQ(bypassWriter->WaitFor(60000), 0);
}

}  // namespace
}  // namespace zorvamx::testing
