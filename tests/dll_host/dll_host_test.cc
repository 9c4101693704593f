// A host of ZORVAMXAPOGUILibrary.dll as a real one is built: the public
// header, the import library, its own view. Each case drives the controller
// through the DLL's exports against the machine's registry and waits (for a
// few seconds at most) until the view shows what the registry says.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <typeinfo>

#include "ZORVAMXAPOGUILibrary.h"
#include "registry_writes.h"
#include "support/delete_from_view.h"
#include "support/expected_view.h"
#include "support/host_registry_names.h"
#include "support/host_scenarios.h"
#include "vendor_key_aside.h"

namespace {

constexpr std::chrono::seconds kPatience{10};

using zorvamx::testing::k3dEnabledValue;
using zorvamx::testing::k3dSoundTargetValue;
using zorvamx::testing::kAutoVolumeEnabledValue;
using zorvamx::testing::kDisableSpeakerModeMonitoringValue;
using zorvamx::testing::kEnabledValue;
using zorvamx::testing::kRecordingStreamValue;
using zorvamx::testing::kRenderKey;
using zorvamx::testing::kSettingsKey;
using zorvamx::testing::kSpeakerModeValue;
using zorvamx::testing::kVendorKey;

// An endpoint no audio driver has: the test owns its key.
const wchar_t kEndpointGuid[] = L"{5c1e9a8d-7b2f-4e61-9d3a-0f4b6c8e2a17}";
const wchar_t kEndpointId[] = L"{0.0.0.00000000}.{5c1e9a8d-7b2f-4e61-9d3a-0f4b6c8e2a17}";

const auto* const kVendorKeyAside = ::testing::AddGlobalTestEnvironment(new VendorKeyAside);

std::wstring EndpointKey() { return std::wstring(kRenderKey) + L"\\" + kEndpointGuid; }
std::wstring FxPropertiesKey() { return EndpointKey() + L"\\FxProperties"; }

// ------------------------------------------------------------------ registry

void DeleteTree(const std::wstring& path) { RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str()); }

// -1 when the value cannot be read as a REG_DWORD.
long long ReadDword(const std::wstring& path, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = 0;
  LONG result =
      RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_DWORD, &type, &value, &size);
  return result == ERROR_SUCCESS ? static_cast<long long>(value) : -1;
}

std::wstring ExecutableDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
  return path.substr(0, path.find_last_of(L"\\/"));
}

// Another process changes the settings, as the enhancement's other tools
// would: zorvamx_test_writer, built beside this test. Returns its exit code.
int WriteFromAnotherProcess(const std::wstring& arguments) {
  std::wstring program = ExecutableDirectory() + L"\\zorvamx_test_writer.exe";
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return -1;
  }
  DWORD exitCode = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &exitCode);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

// ------------------------------------------------------------------ view

using Shown = zorvamx::testing::ShownView;
using zorvamx::testing::DeleteFromView;
using zorvamx::testing::ExpectedView;

std::string Describe(const Shown& shown) {
  std::ostringstream out;
  out << "values " << shown.values[0] << " " << shown.values[1] << " " << shown.values[2]
      << ", enabled " << shown.enabled[0] << shown.enabled[1] << shown.enabled[2]
      << shown.enabled[3] << ", speaker mode supported " << shown.speakerModeSupported;
  return out.str();
}

// The host's view: calls come from the host's thread and from the library's
// worker threads, so the state is kept under a lock, and nothing blocks.
class HostView : public ZORVAMXViewBase {
 public:
  void SetControlEnabled(int control, bool enabled) override {
    Update([&](Shown& shown) {
      if (control >= 0 && control < ZORVAMXControlCount) shown.enabled[control] = enabled;
    });
  }
  void SetControlValue(int control, double value) override {
    Update([&](Shown& shown) {
      if (control >= 0 && control < ZORVAMXSwitchCount)
        shown.values[control] = zorvamx::testing::ShownValue(value);
    });
  }
  void OnSpeakerModeSupported() override {
    Update([](Shown& shown) { shown.speakerModeSupported = 1; });
  }
  void OnSpeakerModeNotSupported() override {
    Update([](Shown& shown) { shown.speakerModeSupported = 0; });
  }

  // Each call, once recorded, goes to `deleter` (outside the view's lock: the
  // delete waits for no thread, but other workers' calls may be waiting for
  // the lock).
  void PassCallsTo(std::shared_ptr<DeleteFromView> deleter) {
    std::lock_guard<std::mutex> lock(mutex_);
    deleter_ = std::move(deleter);
  }

  // Waits until the view shows `expected`; false after kPatience.
  ::testing::AssertionResult WaitFor(const Shown& expected) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_for(lock, kPatience, [&] { return shown_ == expected; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the view shows " << Describe(shown_) << "\n   expected " << Describe(expected);
  }

  long calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  DWORD lastCallThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastCallThread_;
  }

 private:
  template <typename Change>
  void Update(Change change) {
    std::shared_ptr<DeleteFromView> deleter;
    long before = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change(shown_);
      before = calls_++;
      lastCallThread_ = GetCurrentThreadId();
      changed_.notify_all();
      deleter = deleter_;
    }
    if (deleter) deleter->Pass(static_cast<size_t>(before));
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Shown shown_;
  long calls_ = 0;
  DWORD lastCallThread_ = 0;
  std::shared_ptr<DeleteFromView> deleter_;
};

// ------------------------------------------------------------------ fixture

struct Settings {
  DWORD enabled = 1, threeD = 0, autoVolume = 0, disableSpeakerModeMonitoring = 0;
};

class DllHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanRegistry();
    WriteSettings(Settings());
    WriteBypass(1, 0);
  }

  void TearDown() override {
    controller_.reset();
    CleanRegistry();
  }

  static void CleanRegistry() {
    DeleteTree(kVendorKey);
    DeleteTree(EndpointKey());
  }

  static void WriteSettings(const Settings& settings) {
    WriteDword(kSettingsKey, kEnabledValue, settings.enabled);
    WriteDword(kSettingsKey, k3dEnabledValue, settings.threeD);
    WriteDword(kSettingsKey, kAutoVolumeEnabledValue, settings.autoVolume);
    WriteDword(kSettingsKey, k3dSoundTargetValue, 0);
    WriteDword(kSettingsKey, kDisableSpeakerModeMonitoringValue,
               settings.disableSpeakerModeMonitoring);
  }

  // What the audio system writes to the endpoint's effect properties.
  static void WriteBypass(DWORD speakerMode, DWORD recordingStream) {
    WriteDword(FxPropertiesKey(), kSpeakerModeValue, speakerMode);
    WriteDword(FxPropertiesKey(), kRecordingStreamValue, recordingStream);
  }

  void CreateAndInitialize() {
    controller_.reset(CreateZORVAMXGUIController(&view_, kEndpointId));
    ASSERT_NE(controller_, nullptr);
    controller_->Initialize();
  }

  // Declared before the controller: the view outlives it.
  HostView view_;
  std::unique_ptr<ZORVAMXGUIControllerInterface> controller_;
};

// ------------------------------------------------------------------ cases

// The scenarios the Visual C++ face's host runs too.
class DllHostScenarioTest : public DllHostTest,
                            public ::testing::WithParamInterface<zorvamx::testing::HostScenario> {};

TEST_P(DllHostScenarioTest, TheViewFollowsEachStep) {
  using zorvamx::testing::HostAction;
  using zorvamx::testing::HostState;
  using zorvamx::testing::HostStep;
  const zorvamx::testing::HostScenario& scenario = GetParam();
  const zorvamx::testing::HostStored& stored = scenario.stored;
  Settings settings;
  settings.enabled = stored.enabled;
  settings.threeD = stored.threeD;
  settings.autoVolume = stored.autoVolume;
  settings.disableSpeakerModeMonitoring = stored.disableSpeakerModeMonitoring;
  WriteSettings(settings);
  WriteBypass(stored.speakerMode, stored.recordingStream);
  CreateAndInitialize();
  ASSERT_TRUE(view_.WaitFor(ExpectedView(scenario.initialized)));

  HostState before = scenario.initialized;
  for (int i = 0; i < scenario.steps.count; ++i) {
    const HostStep& step = scenario.steps.first[i];
    SCOPED_TRACE(testing::Message() << "step " << i + 1);
    if (step.action == HostAction::kWriteBypass) {
      WriteBypass(step.speakerMode, step.recordingStream);
    } else {
      // A command only writes the registry; the view follows the monitor.
      IssueCommand(*controller_, step.action);
    }
    EXPECT_EQ(ReadDword(kSettingsKey, kEnabledValue), step.after.enabled ? 1 : 0);
    EXPECT_EQ(ReadDword(kSettingsKey, k3dEnabledValue), step.after.threeD ? 1 : 0);
    EXPECT_EQ(ReadDword(kSettingsKey, kAutoVolumeEnabledValue), step.after.autoVolume ? 1 : 0);
    ASSERT_TRUE(view_.WaitFor(ExpectedView(step.after)));
    if (step.action != HostAction::kWriteBypass && SwitchesDiffer(before, step.after)) {
      EXPECT_NE(view_.lastCallThread(), GetCurrentThreadId());
    }
    before = step.after;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DllHostScenarioTest,
                         ::testing::ValuesIn(zorvamx::testing::kHostScenarios),
                         [](const ::testing::TestParamInfo<zorvamx::testing::HostScenario>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DllHostTest, AWriteByAnotherProcessReachesTheView) {
  CreateAndInitialize();
  ASSERT_TRUE(view_.WaitFor(ExpectedView({true, false, false})));

  std::wstring key = L"\"" + std::wstring(kSettingsKey) + L"\"";
  ASSERT_EQ(WriteFromAnotherProcess(L"set " + key + L" Zorva3dEnabled 1"), 0);
  EXPECT_TRUE(view_.WaitFor(ExpectedView({true, true, false})));
  ASSERT_EQ(WriteFromAnotherProcess(L"set " + key + L" ZorvaEnabled 0"), 0);
  EXPECT_TRUE(view_.WaitFor(ExpectedView({false, true, false})));
}

// Writes the view would show if the deleted controller still ran; then
// another controller proves they were seen, while the first view stays still.
class DllHostEndTest : public DllHostTest,
                       public ::testing::WithParamInterface<zorvamx::testing::HostEndCase> {};

TEST_P(DllHostEndTest, NoViewCallOnceTheControllerIsGone) {
  using zorvamx::testing::HostEnd;
  const HostEnd end = GetParam().end;
  HostView view;
  {
    ZORVAMXGUIControllerInterface* controller = CreateZORVAMXGUIController(&view, kEndpointId);
    ASSERT_NE(controller, nullptr);
    auto deleter = std::make_shared<DeleteFromView>([controller] { delete controller; },
                                                    end == HostEnd::kDeleteInsideInitialize
                                                        ? DeleteFromView::On::kHostThread
                                                        : DeleteFromView::On::kWorkerThread);
    view.PassCallsTo(deleter);
    if (end == HostEnd::kDeleteInsideInitialize) deleter->Arm();
    controller->Initialize();  // returns at once after a delete inside it
    if (end != HostEnd::kDeleteInsideInitialize) {
      ASSERT_TRUE(view.WaitFor(ExpectedView({true, false, false})));
    }
    switch (end) {
      case HostEnd::kDelete:
        delete controller;
        break;
      case HostEnd::kDeleteFromAWorkersCall:
        deleter->Arm();
        WriteDword(kSettingsKey, kAutoVolumeEnabledValue, 1);  // the dispatcher calls the view
        break;
      case HostEnd::kDeleteInsideInitialize:
        break;
    }
    if (end != HostEnd::kDelete) {
      ASSERT_TRUE(deleter->WaitUntilDone());
    }
  }
  const long callsAtDelete = view.calls();

  WriteDword(kSettingsKey, k3dEnabledValue, 1);
  WriteBypass(0, 1);
  HostView witness;
  std::unique_ptr<ZORVAMXGUIControllerInterface> second(
      CreateZORVAMXGUIController(&witness, kEndpointId));
  ASSERT_NE(second, nullptr);
  second->Initialize();
  const bool autoVolume = end == HostEnd::kDeleteFromAWorkersCall;
  ASSERT_TRUE(witness.WaitFor(ExpectedView({true, true, autoVolume, false, true})));
  WriteBypass(1, 0);
  ASSERT_TRUE(witness.WaitFor(ExpectedView({true, true, autoVolume})));
  second.reset();
  EXPECT_EQ(view.calls(), callsAtDelete);
}

INSTANTIATE_TEST_SUITE_P(Ends, DllHostEndTest, ::testing::ValuesIn(zorvamx::testing::kHostEnds),
                         [](const ::testing::TestParamInfo<zorvamx::testing::HostEndCase>& info) {
                           return std::string(info.param.name);
                         });

// A class that only derives from the imported base and copies itself: the
// base's constructors, assignment, destructor, vtable and typeinfo all come
// from the DLL.
class StatelessView : public ZORVAMXViewBase {
 public:
  void SetControlEnabled(int, bool) override {}
  void SetControlValue(int, double) override {}
  void OnSpeakerModeSupported() override {}
  void OnSpeakerModeNotSupported() override {}
};

TEST(DllViewBaseTest, TheExportedBaseCopiesCastsAndDestroys) {
  std::unique_ptr<ZORVAMXViewBase> owned(new StatelessView);
  StatelessView copy(*static_cast<StatelessView*>(owned.get()));
  copy = *static_cast<StatelessView*>(owned.get());
  ZORVAMXViewBase* base = &copy;
  EXPECT_NE(dynamic_cast<StatelessView*>(base), nullptr);
  EXPECT_TRUE(typeid(*base) == typeid(StatelessView));
  EXPECT_EQ(dynamic_cast<HostView*>(base), nullptr);
  owned.reset();  // through the virtual destructor
}

}  // namespace
