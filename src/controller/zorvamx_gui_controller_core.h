// The part of the controller that its worker threads reach: the view, the
// cached settings and bypass state, the three observers, and the gate that
// orders view calls. How long it lives: see zorvamx_gui_controller.h.
#pragma once

#include <atomic>
#include <memory>

#include "ZORVAMXAPOGUILibrary.h"
#include "controller/view_gate.h"
#include "endpoint/bypass_receivers.h"
#include "settings/zorvamx_apo_property_change_receiver.h"

class ZORVAMXAPOPropertyObserver;
class ApoBypassOnSpeakerModeChangeObserver;
class ApoBypassOnRecordingStreamObserver;
class RegistryValueChangedObserver;
namespace zorvamx::platform {
class RegistryKey;
}

class ZORVAMXGUIControllerCore : public ZORVAMXAPOPropertyChangeReceiver,
                                 public SpeakerModeChangeReceiver,
                                 public RecordingStreamModeChangeReceiver {
 public:
  // Creates the observers; reads nothing yet. The calling thread is the one
  // that initializes.
  explicit ZORVAMXGUIControllerCore(ZORVAMXViewBase* view);
  ~ZORVAMXGUIControllerCore() override;

  // The observers, each keeping the whole core alive, for the monitors.
  static std::shared_ptr<RegistryValueChangedObserver> SettingsObserverOf(
      const std::shared_ptr<ZORVAMXGUIControllerCore>& core);
  static std::shared_ptr<RegistryValueChangedObserver> SpeakerModeObserverOf(
      const std::shared_ptr<ZORVAMXGUIControllerCore>& core);
  static std::shared_ptr<RegistryValueChangedObserver> RecordingStreamObserverOf(
      const std::shared_ptr<ZORVAMXGUIControllerCore>& core);

  // Reads the settings key through `key`, an open handle to it, without
  // reporting.
  void ReloadSettings(const zorvamx::platform::RegistryKey& key);
  // The last step of Initialize: refreshes the view and lets the workers
  // update it from then on. A view call may delete the controller.
  void FinishInitialize();
  zorvamx::controller::ViewGate& gate() { return gate_; }

  // The commands; each does nothing unless active.
  void ToggleEnabled();
  void Toggle3dEnabled();
  void ToggleAutoVolumeEnabled();
  void RestoreDefaults();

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
  // Each pushes one group of view calls, reading the state only once the
  // group is admitted, so the last group the view receives shows the latest
  // state.
  void RefreshView();
  void RefreshViewIn(const zorvamx::controller::ViewGate::Group& group);
  void UpdateControlStates();
  void UpdateControlStatesIn(const zorvamx::controller::ViewGate::Group& group);

  ZORVAMXViewBase* const view_;
  std::unique_ptr<ZORVAMXAPOPropertyObserver> settingsObserver_;
  std::unique_ptr<ApoBypassOnSpeakerModeChangeObserver> speakerModeObserver_;
  std::unique_ptr<ApoBypassOnRecordingStreamObserver> recordingStreamObserver_;
  std::atomic<bool> speakerModeSupported_{true};
  std::atomic<bool> recordingStreamBypassed_{false};
  zorvamx::controller::ViewGate gate_;
};
