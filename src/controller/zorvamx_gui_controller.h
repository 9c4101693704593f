// The object behind the factory: turns the cached settings and the endpoint's
// bypass state into view calls, and the host's commands into settings writes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "ZORVAMXAPOGUILibrary.h"
#include "endpoint/bypass_receivers.h"
#include "settings/zorvamx_apo_property_change_receiver.h"

class ZORVAMXAPOPropertyObserver;
class ApoBypassOnSpeakerModeChangeObserver;
class ApoBypassOnRecordingStreamObserver;
namespace zorvamx::monitor {
class RegistryKeyMonitor;
}

class ZORVAMXGUIController : public ZORVAMXGUIControllerInterface,
                             public ZORVAMXAPOPropertyChangeReceiver,
                             public SpeakerModeChangeReceiver,
                             public RecordingStreamModeChangeReceiver {
 public:
  // Stores its arguments and nothing else: no registry access, no view call.
  ZORVAMXGUIController(ZORVAMXViewBase* view, const wchar_t* endpointId);
  ~ZORVAMXGUIController() override;

  // ZORVAMXGUIControllerInterface
  void Initialize() override;
  void ToggleEnabled() override;
  void Toggle3dEnabled() override;
  void ToggleAutoVolumeEnabled() override;
  void RestoreDefaults() override;

  // ZORVAMXAPOPropertyChangeReceiver
  void OnEnabledChanged(uint32_t value) override;
  void On3dEnabledChanged(uint32_t value) override;
  void OnAutoVolumeEnabledChanged(uint32_t value) override;
  void On3DSoundTargetChanged() override;
  void OnSpeakerModeMonitoringChanged() override;

  // SpeakerModeChangeReceiver
  void OnSpeakerModeChanged(bool bypassed) override;

  // RecordingStreamModeChangeReceiver
  void OnRecordingStreamModeChanged(bool bypassed) override;

 private:
  bool IsActive() const;
  // Each pushes one group of view calls; groups never interleave, and each
  // reads the state only once it has the view to itself, so the last group
  // the view receives shows the latest state.
  void RefreshView();
  void UpdateControlStates();
  void UpdateControlStatesLocked();

  ZORVAMXViewBase* const view_;
  const std::wstring endpointId_;
  std::unique_ptr<zorvamx::monitor::RegistryKeyMonitor> settingsMonitor_;
  std::unique_ptr<ZORVAMXAPOPropertyObserver> settingsObserver_;
  std::unique_ptr<zorvamx::monitor::RegistryKeyMonitor> endpointMonitor_;
  std::unique_ptr<ApoBypassOnSpeakerModeChangeObserver> speakerModeObserver_;
  std::unique_ptr<ApoBypassOnRecordingStreamObserver> recordingStreamObserver_;
  std::atomic<bool> speakerModeSupported_{true};
  std::atomic<bool> recordingStreamBypassed_{false};
  bool initialized_ = false;  // host thread only
  // Held for the length of one group of view calls, never by a command or by
  // the destructor.
  std::mutex viewMutex_;
};
