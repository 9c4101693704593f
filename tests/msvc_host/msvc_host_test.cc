// A host of ZORVAMXAPOGUILibrary.dll built in the Visual C++ ABI: the public
// header, ZORVAMXAPOGUILibrary.lib and Win32, nothing else. Each case drives
// the controller against the machine's registry and waits (for a few seconds
// at most) until the view shows what the registry says. Prints one line per
// case and the counts at the end.
#include "ZORVAMXAPOGUILibrary.h"
#include "host_output.h"
#include "support/expected_view.h"
#include "support/host_registry_names.h"
#include "support/host_scenarios.h"
#include "type_info.h"
#include "view_base_exports.h"
#include "win32_api.h"

// The library's class behind the interface, as a host that names it
// declares it (outside any namespace, as the library has it): a
// dynamic_cast to it walks the bases the DLL describes.
class ZORVAMXGUIController : public ZORVAMXGUIControllerInterface {};

namespace {

constexpr unsigned long long kPatienceMs = 10000;

// An endpoint no audio driver has: the test owns its key.
const wchar_t kEndpointKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\"
    L"{6d2f0b3e-91a4-4c57-b8e2-3a7c5d1f9e40}";
const wchar_t kFxPropertiesKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\"
    L"{6d2f0b3e-91a4-4c57-b8e2-3a7c5d1f9e40}\\FxProperties";
const wchar_t kEndpointId[] = L"{0.0.0.00000000}.{6d2f0b3e-91a4-4c57-b8e2-3a7c5d1f9e40}";
using zorvamx::testing::k3dEnabledValue;
using zorvamx::testing::k3dSoundTargetValue;
using zorvamx::testing::kAutoVolumeEnabledValue;
using zorvamx::testing::kDisableSpeakerModeMonitoringValue;
using zorvamx::testing::kEnabledValue;
using zorvamx::testing::kRecordingStreamValue;
using zorvamx::testing::kSettingsKey;
using zorvamx::testing::kSpeakerModeValue;
using zorvamx::testing::kVendorKey;

// ------------------------------------------------------------------ registry

void CleanRegistry() {
  RegDeleteTreeW(LocalMachine(), kVendorKey);
  RegDeleteTreeW(LocalMachine(), kEndpointKey);
}

bool WriteDword(const wchar_t* path, const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(LocalMachine(), path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  LONG result = RegSetValueExW(key, name, 0, REG_DWORD, &value, sizeof(value));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// -1 when the value cannot be read as a REG_DWORD.
long long ReadDword(const wchar_t* path, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  return RegGetValueW(LocalMachine(), path, name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
                 ERROR_SUCCESS
             ? static_cast<long long>(value)
             : -1;
}

bool KeyExists(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(LocalMachine(), path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool WriteSettings(DWORD enabled, DWORD threeD, DWORD autoVolume,
                   DWORD disableSpeakerModeMonitoring = 0) {
  return WriteDword(kSettingsKey, kEnabledValue, enabled) &&
         WriteDword(kSettingsKey, k3dEnabledValue, threeD) &&
         WriteDword(kSettingsKey, kAutoVolumeEnabledValue, autoVolume) &&
         WriteDword(kSettingsKey, k3dSoundTargetValue, 0) &&
         WriteDword(kSettingsKey, kDisableSpeakerModeMonitoringValue, disableSpeakerModeMonitoring);
}

// What the audio system writes to the endpoint's effect properties.
bool WriteBypass(DWORD speakerMode, DWORD recordingStream) {
  return WriteDword(kFxPropertiesKey, kSpeakerModeValue, speakerMode) &&
         WriteDword(kFxPropertiesKey, kRecordingStreamValue, recordingStream);
}

// ------------------------------------------------------------------ view

using Shown = zorvamx::testing::ShownView;

void Print(const Shown& shown) {
  Out("values ");
  for (int value : shown.values) OutInt(value), Out(" ");
  Out("enabled ");
  for (int enabled : shown.enabled) OutInt(enabled), Out(" ");
  Out("speaker mode supported ");
  OutInt(shown.speakerModeSupported);
}

using zorvamx::testing::ExpectedView;

// The host's view: calls come from the host's thread and the library's
// worker threads, so the state is kept under a lock, and nothing blocks.
class HostView : public ZORVAMXViewBase {
 public:
  void SetControlEnabled(int control, bool enabled) override {
    {
      Lock lock(this);
      if (control >= 0 && control < ZORVAMXControlCount) shown_.enabled[control] = enabled;
      Called();
    }
    DeleteIfArmed();
  }
  void SetControlValue(int control, double value) override {
    {
      Lock lock(this);
      if (control >= 0 && control < ZORVAMXSwitchCount)
        shown_.values[control] = zorvamx::testing::ShownValue(value);
      Called();
    }
    DeleteIfArmed();
  }
  void OnSpeakerModeSupported() override {
    {
      Lock lock(this);
      shown_.speakerModeSupported = 1;
      Called();
    }
    DeleteIfArmed();
  }
  void OnSpeakerModeNotSupported() override {
    {
      Lock lock(this);
      shown_.speakerModeSupported = 0;
      Called();
    }
    DeleteIfArmed();
  }

  // The next view call on a worker thread (or, with `onHostThread`, on this
  // one) deletes `controller` from inside the call, once.
  void DeleteFromTheNextCall(ZORVAMXGUIControllerInterface* controller, bool onHostThread) {
    Lock lock(this);
    toDelete_ = controller;
    deleteOnHost_ = onHostThread;
    host_ = GetCurrentThreadId();
  }
  // Waits until that delete has returned; false after the patience.
  bool WaitUntilDeleted() {
    Lock lock(this);
    const unsigned long long deadline = GetTickCount64() + kPatienceMs;
    while (!deleted_) {
      unsigned long long now = GetTickCount64();
      if (now >= deadline) return false;
      SleepConditionVariableSRW(&changed_, &lock_, static_cast<DWORD>(deadline - now), 0);
    }
    return true;
  }

  // Waits until the view shows `expected`; false (and says what it shows)
  // after the patience has run out.
  bool WaitFor(const Shown& expected) {
    Lock lock(this);
    const unsigned long long deadline = GetTickCount64() + kPatienceMs;
    while (!(shown_ == expected)) {
      unsigned long long now = GetTickCount64();
      if (now >= deadline) {
        Out("    the view shows ");
        Print(shown_);
        Out("\n      expected     ");
        Print(expected);
        Out("\n");
        return false;
      }
      SleepConditionVariableSRW(&changed_, &lock_, static_cast<DWORD>(deadline - now), 0);
    }
    return true;
  }

  Shown shown() {
    Lock lock(this);
    return shown_;
  }
  long calls() {
    Lock lock(this);
    return calls_;
  }
  DWORD lastCallThread() {
    Lock lock(this);
    return lastCallThread_;
  }

 private:
  struct Lock {
    explicit Lock(HostView* view) : view(view) { AcquireSRWLockExclusive(&view->lock_); }
    ~Lock() { ReleaseSRWLockExclusive(&view->lock_); }
    HostView* view;
  };

  void Called() {
    ++calls_;
    lastCallThread_ = GetCurrentThreadId();
    WakeAllConditionVariable(&changed_);
  }

  // Outside the lock: the delete waits for no thread, but other workers'
  // calls may be waiting for the lock.
  void DeleteIfArmed() {
    ZORVAMXGUIControllerInterface* controller = nullptr;
    {
      Lock lock(this);
      if (toDelete_ == nullptr || (GetCurrentThreadId() == host_) != deleteOnHost_) return;
      controller = toDelete_;
      toDelete_ = nullptr;
    }
    delete controller;
    Lock lock(this);
    deleted_ = true;
    WakeAllConditionVariable(&changed_);
  }

  SRWLOCK lock_ = {};
  CONDITION_VARIABLE changed_ = {};
  Shown shown_;
  long calls_ = 0;
  DWORD lastCallThread_ = 0;
  ZORVAMXGUIControllerInterface* toDelete_ = nullptr;
  bool deleteOnHost_ = false;
  DWORD host_ = 0;
  bool deleted_ = false;
};

// Owns a controller for one case; deletes it through the interface (slot 0).
class Controller {
 public:
  Controller(ZORVAMXViewBase* view, const wchar_t* endpointId)
      : controller_(CreateZORVAMXGUIController(view, endpointId)) {}
  ~Controller() { Delete(); }
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;
  ZORVAMXGUIControllerInterface* operator->() { return controller_; }
  explicit operator bool() const { return controller_ != nullptr; }
  void Delete() {
    delete controller_;
    controller_ = nullptr;
  }

 private:
  ZORVAMXGUIControllerInterface* controller_;
};

// Initializes the controller and waits until `view` shows `expected`.
bool InitializeAndWait(Controller& controller, HostView& view, const Shown& expected) {
  if (!CHECK(controller)) return false;
  controller->Initialize();
  return CHECK(view.WaitFor(expected));
}

// ------------------------------------------------------------------ cases

void InitializeOnAnAbsentKeyShowsTheDefaults() {
  HostView view;
  Controller controller(&view, nullptr);
  if (!CHECK(controller)) return;
  CHECK(view.calls() == 0);  // creation alone calls nothing
  controller->Initialize();
  // Drawn at once, on this thread: every switch on, every control usable.
  CHECK(view.shown() == ExpectedView({true, true, true}));
  CHECK(view.calls() == 8);
  CHECK(view.lastCallThread() == GetCurrentThreadId());
  // The commands write nothing where there is no key, and create none.
  controller->ToggleEnabled();
  controller->Toggle3dEnabled();
  controller->ToggleAutoVolumeEnabled();
  controller->RestoreDefaults();
  CHECK(!KeyExists(kSettingsKey));
}

// One of the scenarios the GNU face's host runs too.
void RunScenario(int index) {
  using zorvamx::testing::HostAction;
  using zorvamx::testing::HostState;
  using zorvamx::testing::HostStep;
  const zorvamx::testing::HostScenario& scenario = zorvamx::testing::kHostScenarios[index];
  const zorvamx::testing::HostStored& stored = scenario.stored;
  if (!CHECK(WriteSettings(stored.enabled, stored.threeD, stored.autoVolume,
                           stored.disableSpeakerModeMonitoring) &&
             WriteBypass(stored.speakerMode, stored.recordingStream))) {
    return;
  }
  HostView view;
  Controller controller(&view, kEndpointId);
  if (!InitializeAndWait(controller, view, ExpectedView(scenario.initialized))) return;
  HostState before = scenario.initialized;
  for (int i = 0; i < scenario.steps.count; ++i) {
    const HostStep& step = scenario.steps.first[i];
    Out("    step ");
    OutInt(i + 1);
    Out("\n");
    if (step.action == HostAction::kWriteBypass) {
      if (!CHECK(WriteBypass(step.speakerMode, step.recordingStream))) return;
    } else {
      // A command only writes the registry; the view follows the monitor.
      IssueCommand(*controller.operator->(), step.action);
    }
    CHECK(ReadDword(kSettingsKey, kEnabledValue) == step.after.enabled);
    CHECK(ReadDword(kSettingsKey, k3dEnabledValue) == step.after.threeD);
    CHECK(ReadDword(kSettingsKey, kAutoVolumeEnabledValue) == step.after.autoVolume);
    if (!CHECK(view.WaitFor(ExpectedView(step.after)))) return;
    if (step.action != HostAction::kWriteBypass && SwitchesDiffer(before, step.after)) {
      CHECK(view.lastCallThread() != GetCurrentThreadId());
    }
    before = step.after;
  }
}

// Derived from the imported base, with state of its own: its copy
// constructor and assignment run the base's imported ones.
class TaggedView : public ZORVAMXViewBase {
 public:
  explicit TaggedView(int tag) : tag(tag) {}
  void SetControlEnabled(int, bool) override { ++calls; }
  void SetControlValue(int, double) override { ++calls; }
  void OnSpeakerModeSupported() override { ++calls; }
  void OnSpeakerModeNotSupported() override { ++calls; }

  int tag;
  long calls = 0;  // only the host's thread calls this view: no endpoint, no settings key
};

class OtherView : public ZORVAMXViewBase {
 public:
  void SetControlEnabled(int, bool) override { ++calls; }
  void SetControlValue(int, double) override { ++calls; }
  void OnSpeakerModeSupported() override { ++calls; }
  void OnSpeakerModeNotSupported() override { ++calls; }
  long calls = 0;
};

// Initializes a controller on `view` without an endpoint: 8 view calls.
void DrawOnce(ZORVAMXViewBase* view) {
  Controller controller(view, L"");
  if (!CHECK(controller)) return;
  controller->Initialize();
}

void DerivedViewsCopyAndAssignThroughTheImportedBase() {
  TaggedView original(7);
  TaggedView copy(original);
  CHECK(copy.tag == 7);
  DrawOnce(&copy);
  CHECK(copy.calls == 8);
  CHECK(original.calls == 0);

  TaggedView assigned(1);
  assigned = copy;
  CHECK(assigned.tag == 7 && assigned.calls == 8);
  assigned.calls = 0;
  DrawOnce(&assigned);
  CHECK(assigned.calls == 8 && copy.calls == 8);

  // The base copies nothing, its virtual-table pointer included: after an
  // assignment from another class the view is still itself.
  OtherView other;
  static_cast<ZORVAMXViewBase&>(assigned) = other;
  DrawOnce(&assigned);
  CHECK(assigned.calls == 16);
  CHECK(other.calls == 0);

  // Deleted through the base: the host's own deleting destructor, then the
  // imported base destructor.
  ZORVAMXViewBase* owned = new TaggedView(copy);
  DrawOnce(owned);
  CHECK(static_cast<TaggedView*>(owned)->calls == 16);
  delete owned;
}

void TheBaseExportsBehaveAsTheAbiSays() {
  ViewBaseExportsReport report = CheckViewBaseExports();
  CHECK(report.constructorReturnsThis);
  CHECK(report.constructorInstallsTheBaseTable);
  CHECK(report.copyConstructorReturnsThisAndInstallsTheBaseTable);
  CHECK(report.assignmentReturnsThisAndKeepsTheTable);
  CHECK(report.destructorInstallsTheBaseTable);
  CHECK(report.slotsAreFilled);
  CHECK(report.deletingDestructorWithoutFreeingReturnsThis);
  CHECK(report.typeidNamesTheBase);
  CHECK(report.castToVoidFindsTheObject);
}

// What a host built with run-time type information (the default) may ask of
// the controller: the runtime reads it from the DLL's descriptors.
void TypeidAndDynamicCastKnowTheController() {
  HostView view;
  Controller controller(&view, nullptr);
  Controller other(&view, nullptr);
  if (!CHECK(controller && other)) return;
  ZORVAMXGUIControllerInterface* object = controller.operator->();
  ZORVAMXGUIControllerInterface* another = other.operator->();
  const type_info& type = typeid(*object);
  CHECK(SameText(type.raw_name(), ".?AVZORVAMXGUIController@@"));
  CHECK(SameText(type.name(), "class ZORVAMXGUIController"));
  CHECK(typeid(*another) == type);
  CHECK(type != typeid(ZORVAMXGUIControllerInterface));
  CHECK(dynamic_cast<void*>(object) == object);
  CHECK(dynamic_cast<ZORVAMXGUIController*>(object) == object);
  CHECK(dynamic_cast<ZORVAMXViewBase*>(object) == nullptr);  // not among its bases
  // Asking changed nothing: the controller still works.
  controller->Initialize();
  CHECK(view.calls() == 8);
}

// How a case ends its controller: through slot 0 from the host's thread,
// with bit 0 set (`delete`) or clear (destroyed, not freed), or from inside
// a view call, on a worker (the settings dispatcher) or on the host's
// thread inside Initialize.
using zorvamx::testing::HostEnd;

// Writes the view would show if the deleted controller still ran; then
// another controller proves they were seen, while the first view stays still.
// `freeMemory` false: the destructor through slot 0 with bit 0 clear, which ends the
// controller and leaves its memory to the caller.
void NoViewCallOnceTheControllerIsGone(HostEnd end, bool freeMemory = true) {
  if (!CHECK(WriteSettings(1, 0, 0) && WriteBypass(1, 0))) return;
  HostView view;
  {
    ZORVAMXGUIControllerInterface* controller = CreateZORVAMXGUIController(&view, kEndpointId);
    if (!CHECK(controller != nullptr)) return;
    if (end == HostEnd::kDeleteInsideInitialize) view.DeleteFromTheNextCall(controller, true);
    controller->Initialize();  // returns at once after a delete inside it
    if (end != HostEnd::kDeleteInsideInitialize &&
        !CHECK(view.WaitFor(ExpectedView({true, false, false})))) {
      return;
    }
    switch (end) {
      case HostEnd::kDelete:
        if (freeMemory) {
          delete controller;  // slot 0, bit 0 set
        } else {
          controller->~ZORVAMXGUIControllerInterface();  // slot 0, bit 0 clear
        }
        break;
      case HostEnd::kDeleteFromAWorkersCall:
        view.DeleteFromTheNextCall(controller, false);
        CHECK(
            WriteDword(kSettingsKey, kAutoVolumeEnabledValue, 1));  // the dispatcher calls the view
        break;
      case HostEnd::kDeleteInsideInitialize:
        break;
    }
    if (end != HostEnd::kDelete && !CHECK(view.WaitUntilDeleted())) return;
  }
  const long callsAtDelete = view.calls();

  CHECK(WriteDword(kSettingsKey, k3dEnabledValue, 1));
  CHECK(WriteBypass(0, 1));
  HostView witness;
  Controller second(&witness, kEndpointId);
  const bool autoVolume = end == HostEnd::kDeleteFromAWorkersCall;
  if (!InitializeAndWait(second, witness, ExpectedView({true, true, autoVolume, false, true})))
    return;
  CHECK(WriteBypass(1, 0));
  CHECK(witness.WaitFor(ExpectedView({true, true, autoVolume})));
  second.Delete();
  CHECK(view.calls() == callsAtDelete);
}

void RunEnd(int index) {
  NoViewCallOnceTheControllerIsGone(zorvamx::testing::kHostEnds[index].end);
}
void DestroyingWithoutFreeingEndsTheViewCalls() {
  NoViewCallOnceTheControllerIsGone(HostEnd::kDelete, /*freeMemory=*/false);
}

const TestCase kCases[] = {
    {"TheBaseExportsBehaveAsTheAbiSays", &TheBaseExportsBehaveAsTheAbiSays},
    {"TypeidAndDynamicCastKnowTheController", &TypeidAndDynamicCastKnowTheController},
    {"InitializeOnAnAbsentKeyShowsTheDefaults", &InitializeOnAnAbsentKeyShowsTheDefaults},
    {"DerivedViewsCopyAndAssignThroughTheImportedBase",
     &DerivedViewsCopyAndAssignThroughTheImportedBase},
    {"DestroyingWithoutFreeingEndsTheViewCalls", &DestroyingWithoutFreeingEndsTheViewCalls},
};

}  // namespace

int RunHostTests() {
  CaseRunner runner(&CleanRegistry);
  for (const TestCase& testCase : kCases) runner.Run(testCase.name, testCase.run);
  for (int i = 0; i < zorvamx::testing::kHostScenarioCount; ++i) {
    runner.Run(zorvamx::testing::kHostScenarios[i].name, &RunScenario, i);
  }
  for (int i = 0; i < zorvamx::testing::kHostEndCount; ++i) {
    runner.Run(zorvamx::testing::kHostEnds[i].name, &RunEnd, i);
  }
  return runner.Report();
}
