// What a host's view shows, as the library's calls have left it: the panel
// draws it, and the tests of every kind of host compare it with what it
// should be. Needs no header but the public one, so that freestanding hosts
// use it too.
#pragma once

#include "ZORVAMXAPOGUILibrary.h"

namespace zorvamx::tools {

// -1 where nothing was shown yet.
struct ShownView {
  int values[ZORVAMXSwitchCount] = {-1, -1, -1};  // see ShownValue
  int enabled[ZORVAMXControlCount] = {-1, -1, -1, -1};
  int speakerModeSupported = -1;

  constexpr bool operator==(const ShownView& other) const {
    for (int i = 0; i < ZORVAMXSwitchCount; ++i) {
      if (values[i] != other.values[i]) return false;
    }
    for (int i = 0; i < ZORVAMXControlCount; ++i) {
      if (enabled[i] != other.enabled[i]) return false;
    }
    return speakerModeSupported == other.speakerModeSupported;
  }
};

// A switch value as ShownView keeps it: 1 for exactly 1.0, 0 for exactly
// 0.0, 9 for anything else.
constexpr int ShownValue(double value) { return value == 1.0 ? 1 : value == 0.0 ? 0 : 9; }

}  // namespace zorvamx::tools
