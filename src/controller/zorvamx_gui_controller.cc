#include "controller/zorvamx_gui_controller.h"

#include "endpoint/apo_bypass_observers.h"
#include "endpoint/endpoint_monitor.h"
#include "monitor/registry_key_monitor.h"
#include "settings/settings_key.h"
#include "settings/zorvamx_apo_property_observer.h"

namespace keys = zorvamx::settings;
using zorvamx::monitor::RegistryKeyMonitor;

namespace {
constexpr int kMainSwitchControl = 0;
constexpr int k3dControl = 1;
constexpr int kAutoVolumeControl = 2;
constexpr int kRestoreDefaultsControl = 3;

double SwitchValue(bool on) { return on ? 1.0 : 0.0; }
}  // namespace

ZORVAMXGUIController::ZORVAMXGUIController(ZORVAMXViewBase* view, const wchar_t* endpointId)
    : view_(view), endpointId_(endpointId != nullptr ? endpointId : L"") {}

ZORVAMXGUIController::~ZORVAMXGUIController() {
  // Both monitors stop before anything they call is released; the endpoint
  // monitor too, because its reports read the settings observer.
  if (settingsMonitor_) settingsMonitor_->Stop();
  if (endpointMonitor_) endpointMonitor_->Stop();
  settingsMonitor_.reset();
  settingsObserver_.reset();
  endpointMonitor_.reset();
  speakerModeObserver_.reset();
  recordingStreamObserver_.reset();
}

void ZORVAMXGUIController::Initialize() {
  if (initialized_) return;  // a second call has nothing left to do
  initialized_ = true;

  settingsObserver_ = std::make_unique<ZORVAMXAPOPropertyObserver>(this);

  settingsMonitor_ = std::make_unique<RegistryKeyMonitor>(keys::kSettingsKeyPath);
  settingsMonitor_->AddObserver(settingsObserver_.get());
  settingsMonitor_->Start();
  // Start returns once the key is watched: read it again, so that a write
  // made between the first read and that moment is shown too.
  settingsObserver_->ReloadQuietly();

  speakerModeObserver_ = std::make_unique<ApoBypassOnSpeakerModeChangeObserver>(this);
  recordingStreamObserver_ = std::make_unique<ApoBypassOnRecordingStreamObserver>(this);
  if (!endpointId_.empty()) {
    endpointMonitor_ = zorvamx::endpoint::CreateEndpointMonitor(endpointId_, 0.0f);
    if (endpointMonitor_) {
      endpointMonitor_->AddObserver(speakerModeObserver_.get());
      endpointMonitor_->AddObserver(recordingStreamObserver_.get());
      // Watched before the first report reads the key, so no change is missed
      // in between.
      endpointMonitor_->Start();
      endpointMonitor_->NotifyNow();
    }
  }

  RefreshView();
}

// Commands work only while active, and not at all before Initialize.
bool ZORVAMXGUIController::IsActive() const {
  return settingsObserver_ != nullptr && speakerModeSupported_.load() &&
         !recordingStreamBypassed_.load();
}

// A toggle inverts the cached state; the view follows once the settings
// monitor reports the write.
void ZORVAMXGUIController::ToggleEnabled() {
  if (!IsActive()) return;
  settingsObserver_->WriteSettingDword(keys::kEnabledValue, !settingsObserver_->enabled());
}

void ZORVAMXGUIController::Toggle3dEnabled() {
  if (!IsActive()) return;
  settingsObserver_->WriteSettingDword(keys::k3dEnabledValue,
                                       !settingsObserver_->threeDEnabled());
}

void ZORVAMXGUIController::ToggleAutoVolumeEnabled() {
  if (!IsActive()) return;
  settingsObserver_->WriteSettingDword(keys::kAutoVolumeEnabledValue,
                                       !settingsObserver_->autoVolumeEnabled());
}

void ZORVAMXGUIController::RestoreDefaults() {
  if (!IsActive()) return;
  settingsObserver_->WriteSettingDword(keys::kEnabledValue, true);
  settingsObserver_->WriteSettingDword(keys::k3dEnabledValue, false);
  settingsObserver_->WriteSettingDword(keys::kAutoVolumeEnabledValue, false);
}

void ZORVAMXGUIController::OnEnabledChanged(uint32_t) { RefreshView(); }
void ZORVAMXGUIController::On3dEnabledChanged(uint32_t) { RefreshView(); }
void ZORVAMXGUIController::OnAutoVolumeEnabledChanged(uint32_t) { RefreshView(); }
void ZORVAMXGUIController::On3DSoundTargetChanged() {}
void ZORVAMXGUIController::OnSpeakerModeMonitoringChanged() {}

void ZORVAMXGUIController::OnSpeakerModeChanged(bool bypassed) {
  speakerModeSupported_.store(settingsObserver_->speakerModeMonitoringDisabled() || !bypassed);
  UpdateControlStates();
}

void ZORVAMXGUIController::OnRecordingStreamModeChanged(bool bypassed) {
  recordingStreamBypassed_.store(bypassed);
  UpdateControlStates();
}

void ZORVAMXGUIController::RefreshView() {
  std::lock_guard<std::mutex> lock(viewMutex_);
  view_->SetControlValue(kMainSwitchControl, SwitchValue(settingsObserver_->enabled()));
  view_->SetControlValue(k3dControl, SwitchValue(settingsObserver_->threeDEnabled()));
  view_->SetControlValue(kAutoVolumeControl, SwitchValue(settingsObserver_->autoVolumeEnabled()));
  UpdateControlStatesLocked();
}

void ZORVAMXGUIController::UpdateControlStates() {
  std::lock_guard<std::mutex> lock(viewMutex_);
  UpdateControlStatesLocked();
}

void ZORVAMXGUIController::UpdateControlStatesLocked() {
  const bool speakerModeSupported = speakerModeSupported_.load();
  const bool active = speakerModeSupported && !recordingStreamBypassed_.load();
  const bool enabled = settingsObserver_->enabled();
  const bool threeD = settingsObserver_->threeDEnabled();
  const bool autoVolume = settingsObserver_->autoVolumeEnabled();

  if (speakerModeSupported)
    view_->OnSpeakerModeSupported();
  else
    view_->OnSpeakerModeNotSupported();
  view_->SetControlEnabled(kMainSwitchControl, active);
  view_->SetControlEnabled(k3dControl, active && enabled);
  view_->SetControlEnabled(kAutoVolumeControl, active && enabled);
  // Usable exactly when the switches differ from what it restores.
  view_->SetControlEnabled(kRestoreDefaultsControl, active && (!enabled || threeD || autoVolume));
}
