// Turn the endpoint's two bypass values into the controller's bypass state.
// Both report on every change of the effect-property key, whether or not
// their own value changed.
#pragma once

#include <string>

#include "controller/callback_interfaces.h"

class ApoBypassOnSpeakerModeChangeObserver : public RegistryValueChangedObserver {
 public:
  explicit ApoBypassOnSpeakerModeChangeObserver(SpeakerModeChangeReceiver* receiver);
  // Bypassed unless the value is 1.
  void OnRegistryValueChanged(const zorvamx::platform::RegistryKey& key) override;

 private:
  SpeakerModeChangeReceiver* const receiver_;
  const std::wstring valueName_;
};

class ApoBypassOnRecordingStreamObserver : public RegistryValueChangedObserver {
 public:
  explicit ApoBypassOnRecordingStreamObserver(RecordingStreamModeChangeReceiver* receiver);
  // Bypassed when the value is 1.
  void OnRegistryValueChanged(const zorvamx::platform::RegistryKey& key) override;

 private:
  RecordingStreamModeChangeReceiver* const receiver_;
  const std::wstring valueName_;
};
