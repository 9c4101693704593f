// Turn the endpoint's two bypass values into the controller's bypass state.
// Both report on every change of the effect-property key, whether or not
// their own value changed. A report reads and delivers under a lock of the
// observer's own: reports can come from two threads at once (the first one
// on the host's thread, the others on the monitor's dispatcher), and the
// later reading must be the one the controller keeps.
#pragma once

#include <mutex>
#include <string>

#include "endpoint/bypass_receivers.h"
#include "monitor/registry_value_changed_observer.h"

class ApoBypassOnSpeakerModeChangeObserver : public RegistryValueChangedObserver {
 public:
  explicit ApoBypassOnSpeakerModeChangeObserver(SpeakerModeChangeReceiver* receiver);
  // Bypassed unless the value is 1.
  void OnRegistryValueChanged(const zorvamx::platform::RegistryKey& key) override;

 private:
  SpeakerModeChangeReceiver* const receiver_;
  const std::wstring valueName_;
  std::mutex reportMutex_;
};

class ApoBypassOnRecordingStreamObserver : public RegistryValueChangedObserver {
 public:
  explicit ApoBypassOnRecordingStreamObserver(RecordingStreamModeChangeReceiver* receiver);
  // Bypassed when the value is 1.
  void OnRegistryValueChanged(const zorvamx::platform::RegistryKey& key) override;

 private:
  RecordingStreamModeChangeReceiver* const receiver_;
  const std::wstring valueName_;
  std::mutex reportMutex_;
};
