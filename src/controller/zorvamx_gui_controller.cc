#include "controller/zorvamx_gui_controller.h"

#include "controller/endpoint_monitor.h"
#include "controller/zorvamx_gui_controller_core.h"
#include "monitor/registry_key_monitor.h"
#include "platform/registry.h"
#include "settings/settings_key.h"

using zorvamx::monitor::RegistryKeyMonitor;

// The keys the controller watches, in the order they are started, read and
// stopped: the settings before the endpoint, whose reports read the cached
// settings. The settings are read quietly (FinishInitialize draws them); the
// bypass observers report at once, and a report may call the view.
std::vector<ZORVAMXGUIController::Watch> ZORVAMXGUIController::WatchesFor(
    const std::shared_ptr<ZORVAMXGUIControllerCore>& core, const std::wstring& endpointId) {
  std::vector<Watch> watches;
  auto settings = std::make_unique<RegistryKeyMonitor>(zorvamx::settings::kSettingsKeyPath);
  settings->AddObserver(ZORVAMXGUIControllerCore::SettingsObserverOf(core));
  watches.push_back(
      {std::move(settings), [](RegistryKeyMonitor& monitor, ZORVAMXGUIControllerCore& core) {
         monitor.ReadNow(
             [&core](const zorvamx::platform::RegistryKey& key) { core.ReloadSettings(key); });
       }});
  if (!endpointId.empty()) {
    if (auto endpoint = zorvamx::controller::CreateEndpointMonitor(endpointId, 0.0f)) {
      endpoint->AddObserver(ZORVAMXGUIControllerCore::SpeakerModeObserverOf(core));
      endpoint->AddObserver(ZORVAMXGUIControllerCore::RecordingStreamObserverOf(core));
      watches.push_back(
          {std::move(endpoint),
           [](RegistryKeyMonitor& monitor, ZORVAMXGUIControllerCore&) { monitor.NotifyNow(); }});
    }
  }
  return watches;
}

ZORVAMXGUIController::ZORVAMXGUIController(ZORVAMXViewBase* view, const wchar_t* endpointId)
    : view_(view), endpointId_(endpointId != nullptr ? endpointId : L"") {}

// The order is the one the header's lifetime note tells. Every monitor stops
// before anything it calls is released, since the endpoint's reports read
// the settings observer. Inside a view call this thread may hold what the
// other threads wait for, and is perhaps one of them: it waits for none.
ZORVAMXGUIController::~ZORVAMXGUIController() {
  if (!core_) return;
  const bool insideViewCall = core_->gate().Close();
  for (Watch& watch : watches_) watch.monitor->RequestStop();
  if (!insideViewCall) {
    for (Watch& watch : watches_) watch.monitor->WaitForThreads();
  }
  core_->gate().Shut();
  watches_.clear();
  core_.reset();
}

// Every step after a view call reads only locals, or members once the gate
// shows no delete has begun: the view may delete this controller from inside
// the call.
void ZORVAMXGUIController::Initialize() {
  if (core_) return;  // a second call has nothing left to do
  const std::shared_ptr<ZORVAMXGUIControllerCore> core =
      std::make_shared<ZORVAMXGUIControllerCore>(view_);
  core_ = core;
  watches_ = WatchesFor(core, endpointId_);
  // Each key is read only once it is watched, so a change made before is
  // read and one made after is delivered; both are read through the
  // monitors' own handles, the keys that are watched.
  for (Watch& watch : watches_) watch.monitor->Start();
  for (Watch& watch : watches_) {
    watch.readFirst(*watch.monitor, *core);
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

int ZORVAMXGUIController::ChangeRequestError() const {
  for (const Watch& watch : watches_) {
    if (int error = watch.monitor->ChangeRequestError()) return error;
  }
  return 0;
}
