#include "controller/zorvamx_gui_controller_core.h"

#include "endpoint/apo_bypass_observers.h"
#include "settings/settings_key.h"
#include "settings/zorvamx_apo_property_observer.h"

namespace keys = zorvamx::settings;
using zorvamx::controller::ViewGate;

namespace {
double SwitchValue(bool on) { return on ? 1.0 : 0.0; }
}  // namespace

ZORVAMXGUIControllerCore::ZORVAMXGUIControllerCore(ZORVAMXViewBase* view)
    : view_(view),
      settingsObserver_(std::make_unique<ZORVAMXAPOPropertyObserver>(this)),
      speakerModeObserver_(std::make_unique<ApoBypassOnSpeakerModeChangeObserver>(this)),
      recordingStreamObserver_(std::make_unique<ApoBypassOnRecordingStreamObserver>(this)) {}

// Runs only once the last monitor thread has let go of the core (see
// zorvamx_gui_controller.h), so no observer is in use any more and none
// reaches another as it goes: the members' own order is all it takes.
ZORVAMXGUIControllerCore::~ZORVAMXGUIControllerCore() = default;

std::shared_ptr<RegistryValueChangedObserver> ZORVAMXGUIControllerCore::SettingsObserverOf(
    const std::shared_ptr<ZORVAMXGUIControllerCore>& core) {
  return {core, core->settingsObserver_.get()};
}

std::shared_ptr<RegistryValueChangedObserver> ZORVAMXGUIControllerCore::SpeakerModeObserverOf(
    const std::shared_ptr<ZORVAMXGUIControllerCore>& core) {
  return {core, core->speakerModeObserver_.get()};
}

std::shared_ptr<RegistryValueChangedObserver> ZORVAMXGUIControllerCore::RecordingStreamObserverOf(
    const std::shared_ptr<ZORVAMXGUIControllerCore>& core) {
  return {core, core->recordingStreamObserver_.get()};
}

void ZORVAMXGUIControllerCore::ReloadSettings(const zorvamx::platform::RegistryKey& key) {
  settingsObserver_->ReloadQuietly(key);
}

void ZORVAMXGUIControllerCore::FinishInitialize() {
  RefreshView();
  ViewGate::Group last(gate_, ViewGate::Group::kFinishingInitialize);
  if (last) RefreshViewIn(last);
}

// Commands work only while active. A toggle inverts the cached state; the
// view follows once the settings monitor reports the write.
bool ZORVAMXGUIControllerCore::IsActive() const {
  return speakerModeSupported_.load() && !recordingStreamBypassed_.load();
}

void ZORVAMXGUIControllerCore::ToggleEnabled() {
  if (!IsActive()) return;
  settingsObserver_->WriteSettingDword(keys::kEnabledValue, !settingsObserver_->enabled());
}

void ZORVAMXGUIControllerCore::Toggle3dEnabled() {
  if (!IsActive()) return;
  settingsObserver_->WriteSettingDword(keys::k3dEnabledValue, !settingsObserver_->threeDEnabled());
}

void ZORVAMXGUIControllerCore::ToggleAutoVolumeEnabled() {
  if (!IsActive()) return;
  settingsObserver_->WriteSettingDword(keys::kAutoVolumeEnabledValue,
                                       !settingsObserver_->autoVolumeEnabled());
}

void ZORVAMXGUIControllerCore::RestoreDefaults() {
  if (!IsActive()) return;
  settingsObserver_->WriteSettingDword(keys::kEnabledValue, keys::kDefaultSwitches.enabled);
  settingsObserver_->WriteSettingDword(keys::k3dEnabledValue, keys::kDefaultSwitches.threeD);
  settingsObserver_->WriteSettingDword(keys::kAutoVolumeEnabledValue,
                                       keys::kDefaultSwitches.autoVolume);
}

void ZORVAMXGUIControllerCore::OnEnabledChanged(uint32_t) { RefreshView(); }
void ZORVAMXGUIControllerCore::On3dEnabledChanged(uint32_t) { RefreshView(); }
void ZORVAMXGUIControllerCore::OnAutoVolumeEnabledChanged(uint32_t) { RefreshView(); }
void ZORVAMXGUIControllerCore::On3DSoundTargetChanged() {}
void ZORVAMXGUIControllerCore::OnSpeakerModeMonitoringChanged() {}

void ZORVAMXGUIControllerCore::OnSpeakerModeChanged(bool bypassed) {
  speakerModeSupported_.store(settingsObserver_->speakerModeMonitoringDisabled() || !bypassed);
  UpdateControlStates();
}

void ZORVAMXGUIControllerCore::OnRecordingStreamModeChanged(bool bypassed) {
  recordingStreamBypassed_.store(bypassed);
  UpdateControlStates();
}

// Every view call is preceded by MayCall: a view call may delete the
// controller, and once the gate is shut nothing more reaches the view.
void ZORVAMXGUIControllerCore::RefreshView() {
  ViewGate::Group group(gate_);
  if (group) RefreshViewIn(group);
}

void ZORVAMXGUIControllerCore::RefreshViewIn(const ViewGate::Group& group) {
  if (!group.MayCall()) return;
  view_->SetControlValue(ZORVAMXControlMainSwitch, SwitchValue(settingsObserver_->enabled()));
  if (!group.MayCall()) return;
  view_->SetControlValue(ZORVAMXControl3d, SwitchValue(settingsObserver_->threeDEnabled()));
  if (!group.MayCall()) return;
  view_->SetControlValue(ZORVAMXControlAutoVolume,
                         SwitchValue(settingsObserver_->autoVolumeEnabled()));
  UpdateControlStatesIn(group);
}

void ZORVAMXGUIControllerCore::UpdateControlStates() {
  ViewGate::Group group(gate_);
  if (group) UpdateControlStatesIn(group);
}

void ZORVAMXGUIControllerCore::UpdateControlStatesIn(const ViewGate::Group& group) {
  const bool speakerModeSupported = speakerModeSupported_.load();
  const bool active = speakerModeSupported && !recordingStreamBypassed_.load();
  const bool enabled = settingsObserver_->enabled();
  const bool threeD = settingsObserver_->threeDEnabled();
  const bool autoVolume = settingsObserver_->autoVolumeEnabled();

  if (!group.MayCall()) return;
  if (speakerModeSupported)
    view_->OnSpeakerModeSupported();
  else
    view_->OnSpeakerModeNotSupported();
  // Main switch: usable while active. 3D and automatic volume: while active
  // and the main switch is on. Restore defaults: while active and the
  // switches differ from what it writes.
  const bool atDefaults = enabled == keys::kDefaultSwitches.enabled &&
                          threeD == keys::kDefaultSwitches.threeD &&
                          autoVolume == keys::kDefaultSwitches.autoVolume;
  const std::pair<int, bool> enabledStates[] = {
      {ZORVAMXControlMainSwitch, active},
      {ZORVAMXControl3d, active && enabled},
      {ZORVAMXControlAutoVolume, active && enabled},
      {ZORVAMXControlRestoreDefaults, active && !atDefaults}};
  for (const auto& [control, state] : enabledStates) {
    if (!group.MayCall()) return;
    view_->SetControlEnabled(control, state);
  }
}
