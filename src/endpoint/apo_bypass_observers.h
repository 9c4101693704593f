// Turn the endpoint's two bypass values into the controller's bypass state.
// Both report on every change of the effect-property key, whether or not
// their own value changed; a recheck reports only a bypass state that
// differs from the last one reported. A report reads and delivers under a lock of the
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
  void OnRegistryValueRechecked(const zorvamx::platform::RegistryKey& key) override;

 private:
  // Reads the value and reports it; a recheck only when it differs.
  void Report(const zorvamx::platform::RegistryKey& key, bool recheck);

  SpeakerModeChangeReceiver* const receiver_;
  const std::wstring valueName_;
  std::mutex reportMutex_;
  int lastReported_ = -1;  // 0 or 1 once a report was made; guarded by reportMutex_
};

class ApoBypassOnRecordingStreamObserver : public RegistryValueChangedObserver {
 public:
  explicit ApoBypassOnRecordingStreamObserver(RecordingStreamModeChangeReceiver* receiver);
  // Bypassed when the value is 1.
  void OnRegistryValueChanged(const zorvamx::platform::RegistryKey& key) override;
  void OnRegistryValueRechecked(const zorvamx::platform::RegistryKey& key) override;

 private:
  // Reads the value and reports it; a recheck only when it differs.
  void Report(const zorvamx::platform::RegistryKey& key, bool recheck);

  RecordingStreamModeChangeReceiver* const receiver_;
  const std::wstring valueName_;
  std::mutex reportMutex_;
  int lastReported_ = -1;  // 0 or 1 once a report was made; guarded by reportMutex_
};
