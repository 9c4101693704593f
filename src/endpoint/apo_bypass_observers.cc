#include "endpoint/apo_bypass_observers.h"

#include <cstdint>

#include "endpoint/property_key_value_name.h"
#include "platform/registry.h"

using zorvamx::endpoint::PropertyKey;
using zorvamx::platform::RegistryKey;

namespace {

// A value that cannot be read counts as 0; one of another type is taken as it
// stands.
uint32_t ReadBypassNumber(const RegistryKey& key, const std::wstring& name) {
  uint32_t number = 0;
  uint32_t size = sizeof number;
  if (!key.QueryValue(name, nullptr, &number, &size)) return 0;
  return number;
}

// Whether a reading is reported: always after a change, after a recheck
// only when it differs from the last report. Records what is reported.
bool TakeReport(int& lastReported, bool bypassed, bool recheck) {
  if (recheck && lastReported == static_cast<int>(bypassed)) return false;
  lastReported = bypassed;
  return true;
}

}  // namespace

ApoBypassOnSpeakerModeChangeObserver::ApoBypassOnSpeakerModeChangeObserver(
    SpeakerModeChangeReceiver* receiver)
    : receiver_(receiver),
      valueName_(zorvamx::endpoint::PropertyKeyValueName(
          zorvamx::endpoint::PKEY_ApoBypassOnSpeakerModeChange)) {}

void ApoBypassOnSpeakerModeChangeObserver::OnRegistryValueChanged(const RegistryKey& key) {
  Report(key, /*recheck=*/false);
}

void ApoBypassOnSpeakerModeChangeObserver::OnRegistryValueRechecked(const RegistryKey& key) {
  Report(key, /*recheck=*/true);
}

void ApoBypassOnSpeakerModeChangeObserver::Report(const RegistryKey& key, bool recheck) {
  std::lock_guard<std::mutex> lock(reportMutex_);
  bool bypassed = ReadBypassNumber(key, valueName_) != 1;
  if (TakeReport(lastReported_, bypassed, recheck)) receiver_->OnSpeakerModeChanged(bypassed);
}

ApoBypassOnRecordingStreamObserver::ApoBypassOnRecordingStreamObserver(
    RecordingStreamModeChangeReceiver* receiver)
    : receiver_(receiver),
      valueName_(zorvamx::endpoint::PropertyKeyValueName(
          zorvamx::endpoint::PKEY_ApoBypassOnRecordingStream)) {}

void ApoBypassOnRecordingStreamObserver::OnRegistryValueChanged(const RegistryKey& key) {
  Report(key, /*recheck=*/false);
}

void ApoBypassOnRecordingStreamObserver::OnRegistryValueRechecked(const RegistryKey& key) {
  Report(key, /*recheck=*/true);
}

void ApoBypassOnRecordingStreamObserver::Report(const RegistryKey& key, bool recheck) {
  std::lock_guard<std::mutex> lock(reportMutex_);
  bool bypassed = ReadBypassNumber(key, valueName_) == 1;
  if (TakeReport(lastReported_, bypassed, recheck))
    receiver_->OnRecordingStreamModeChanged(bypassed);
}
