#include "controller/zorvamx_gui_controller.h"

#include "controller/zorvamx_gui_controller_core.h"
#include "endpoint/endpoint_monitor.h"
#include "monitor/registry_key_monitor.h"
#include "settings/settings_key.h"

using zorvamx::monitor::RegistryKeyMonitor;

ZORVAMXGUIController::ZORVAMXGUIController(ZORVAMXViewBase* view, const wchar_t* endpointId)
    : view_(view), endpointId_(endpointId != nullptr ? endpointId : L"") {}

ZORVAMXGUIController::~ZORVAMXGUIController() {
  if (!core_) return;
  // Both monitors stop before anything they call is released; the endpoint
  // monitor too, because its reports read the settings observer. Inside a
  // view call this thread may hold what the other threads wait for, and is
  // perhaps one of them: it waits for none, and its own group ends here.
  const bool insideViewCall = core_->gate().Close();
  if (settingsMonitor_) settingsMonitor_->RequestStop();
  if (endpointMonitor_) endpointMonitor_->RequestStop();
  if (!insideViewCall) {
    if (settingsMonitor_) settingsMonitor_->WaitForThreads();
    if (endpointMonitor_) endpointMonitor_->WaitForThreads();
  }
  // A thread still inside the view past the bound calls it no more.
  core_->gate().Shut();
  settingsMonitor_.reset();
  endpointMonitor_.reset();
  core_.reset();  // freed once the last thread has let go of it
}

// Every step after a view call reads only locals: the view may delete this
// controller from inside the call.
void ZORVAMXGUIController::Initialize() {
  if (core_) return;  // a second call has nothing left to do
  const std::shared_ptr<ZORVAMXGUIControllerCore> core =
      std::make_shared<ZORVAMXGUIControllerCore>(view_);
  core_ = core;

  settingsMonitor_ = std::make_unique<RegistryKeyMonitor>(zorvamx::settings::kSettingsKeyPath);
  settingsMonitor_->AddObserver(ZORVAMXGUIControllerCore::SettingsObserverOf(core));
  if (!endpointId_.empty()) {
    endpointMonitor_ = zorvamx::endpoint::CreateEndpointMonitor(endpointId_, 0.0f);
    if (endpointMonitor_) {
      endpointMonitor_->AddObserver(ZORVAMXGUIControllerCore::SpeakerModeObserverOf(core));
      endpointMonitor_->AddObserver(ZORVAMXGUIControllerCore::RecordingStreamObserverOf(core));
    }
  }
  // Each key is read only once it is watched, so a change made before is
  // read and one made after is delivered; both are read through the
  // monitors' own handles, the keys that are watched.
  settingsMonitor_->Start();
  if (endpointMonitor_) endpointMonitor_->Start();
  settingsMonitor_->ReadNow(
      [&core](const zorvamx::platform::RegistryKey& key) { core->ReloadSettings(key); });
  if (endpointMonitor_) {
    endpointMonitor_->NotifyNow();
    if (core->gate().closed()) return;
  }
  core->FinishInitialize();
}

// Commands do nothing before Initialize.
void ZORVAMXGUIController::ToggleEnabled() {
  if (core_) core_->ToggleEnabled();
}
void ZORVAMXGUIController::Toggle3dEnabled() {
  if (core_) core_->Toggle3dEnabled();
}
void ZORVAMXGUIController::ToggleAutoVolumeEnabled() {
  if (core_) core_->ToggleAutoVolumeEnabled();
}
void ZORVAMXGUIController::RestoreDefaults() {
  if (core_) core_->RestoreDefaults();
}
