// What a view shows, and what it should show once the controller has drawn
// the given switches and bypass state: the controller's rules, once for the
// tests of every kind of host. Needs no header at all, so that freestanding
// hosts use it too.
#pragma once

namespace zorvamx::testing {

// -1 where nothing was shown yet.
struct ShownView {
  int values[3] = {-1, -1, -1};  // see ShownValue
  int enabled[4] = {-1, -1, -1, -1};
  int speakerModeSupported = -1;

  constexpr bool operator==(const ShownView& other) const {
    for (int i = 0; i < 3; ++i) {
      if (values[i] != other.values[i]) return false;
    }
    for (int i = 0; i < 4; ++i) {
      if (enabled[i] != other.enabled[i]) return false;
    }
    return speakerModeSupported == other.speakerModeSupported;
  }
};

// A switch value as ShownView keeps it: 1 for exactly 1.0, 0 for exactly
// 0.0, 9 for anything else.
constexpr int ShownValue(double value) { return value == 1.0 ? 1 : value == 0.0 ? 0 : 9; }

constexpr ShownView ExpectedView(bool enabled, bool threeD, bool autoVolume,
                                 bool speakerModeSupported = true, bool recordingBypassed = false) {
  const bool active = speakerModeSupported && !recordingBypassed;
  ShownView shown;
  shown.values[0] = enabled;
  shown.values[1] = threeD;
  shown.values[2] = autoVolume;
  shown.enabled[0] = active;
  shown.enabled[1] = active && enabled;
  shown.enabled[2] = active && enabled;
  // Usable exactly when the switches differ from what it restores.
  shown.enabled[3] = active && (!enabled || threeD || autoVolume);
  shown.speakerModeSupported = speakerModeSupported;
  return shown;
}

}  // namespace zorvamx::testing
