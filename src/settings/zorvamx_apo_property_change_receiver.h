// What the settings observer tells when a cached setting changes.
#pragma once

#include <cstdint>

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
