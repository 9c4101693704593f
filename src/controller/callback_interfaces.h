// The interfaces through which the library's own objects call each other:
// monitors call observers, observers call the controller.
#pragma once

#include <cstdint>

namespace zorvamx::platform {
class RegistryKey;
}

// Told by the settings observer when a cached setting changes.
class ZORVAMXAPOPropertyChangeReceiver {
 public:
  virtual ~ZORVAMXAPOPropertyChangeReceiver() = default;
  // The three switches pass the raw number read, not the normalised state.
  virtual void OnEnabledChanged(uint32_t value) = 0;
  virtual void On3dEnabledChanged(uint32_t value) = 0;
  virtual void OnAutoVolumeEnabledChanged(uint32_t value) = 0;
  virtual void On3DSoundTargetChanged() = 0;
  virtual void OnSpeakerModeMonitoringChanged() = 0;
};

// Told whether the enhancement is bypassed for the speaker configuration.
class SpeakerModeChangeReceiver {
 public:
  virtual ~SpeakerModeChangeReceiver() = default;
  virtual void OnSpeakerModeChanged(bool bypassed) = 0;
};

// Told whether the enhancement is bypassed for an active recording stream.
class RecordingStreamModeChangeReceiver {
 public:
  virtual ~RecordingStreamModeChangeReceiver() = default;
  virtual void OnRecordingStreamModeChanged(bool bypassed) = 0;
};

// Called by a registry key monitor after a change of its key. The key belongs
// to the caller: read through it, never keep or close it.
class RegistryValueChangedObserver {
 public:
  virtual ~RegistryValueChangedObserver() = default;
  virtual void OnRegistryValueChanged(const zorvamx::platform::RegistryKey& key) = 0;
};
