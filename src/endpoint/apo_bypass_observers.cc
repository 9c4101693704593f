/*
 * Each observer formats its registry value name once, when built. On every report it reads that
 * value through the caller's key and passes its receiver the resulting bool.
 */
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

}  // namespace

ApoBypassOnSpeakerModeChangeObserver::ApoBypassOnSpeakerModeChangeObserver(
    SpeakerModeChangeReceiver* receiver)
    : receiver_(receiver),
      valueName_(zorvamx::endpoint::PropertyKeyValueName(
          zorvamx::endpoint::PKEY_ApoBypassOnSpeakerModeChange)) {}

void ApoBypassOnSpeakerModeChangeObserver::OnRegistryValueChanged(const RegistryKey& key) {
  std::lock_guard<std::mutex> lock(reportMutex_);
  // An unreadable value gives 0, and 0 != 1 reports bypassed. The receiver runs with the lock held
  // and must not trigger this observer again on the same thread, since std::mutex is not
  // recursive.
  receiver_->OnSpeakerModeChanged(ReadBypassNumber(key, valueName_) != 1);
}

ApoBypassOnRecordingStreamObserver::ApoBypassOnRecordingStreamObserver(
    RecordingStreamModeChangeReceiver* receiver)
    : receiver_(receiver),
      valueName_(zorvamx::endpoint::PropertyKeyValueName(
          zorvamx::endpoint::PKEY_ApoBypassOnRecordingStream)) {}

void ApoBypassOnRecordingStreamObserver::OnRegistryValueChanged(const RegistryKey& key) {
  std::lock_guard<std::mutex> lock(reportMutex_);
  // The opposite default: an unreadable value gives 0, and 0 == 1 is false, so not bypassed.
  receiver_->OnRecordingStreamModeChanged(ReadBypassNumber(key, valueName_) == 1);
}
