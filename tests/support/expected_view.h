// What a view should show once the controller has drawn the given switches
// and bypass state, for the tests of every kind of host.
// The enable rule is written out as a table, row by row, not as the formula
// the controller computes it by. Needs no header but the public one and
// common/shown_view.h, so that freestanding hosts use it too.
#pragma once

#include "ZORVAMXAPOGUILibrary.h"
#include "common/shown_view.h"

namespace zorvamx::testing {

using tools::ShownValue;
using tools::ShownView;

// The switches and the bypass state behind what a view shows.
struct HostState {
  bool enabled, threeD, autoVolume;
  bool speakerModeSupported = true, recordingBypassed = false;
};

// One row of the enable rule: the switches and the bypass state, and the
// enabled state of each control they give (main, 3D, automatic volume,
// restore defaults).
struct EnableRow {
  HostState state;
  int controls[ZORVAMXControlCount];
};

// Every combination. Restore defaults is greyed out in the state it writes
// (main on, 3D off, automatic volume off); a bypass of either kind greys out
// everything.
inline constexpr EnableRow kEnableRule[] = {
    // enabled threeD autoVolume | speakerSupported recordingBypassed | controls
    {{1, 1, 1, 1, 0}, {1, 1, 1, 1}}, {{1, 1, 0, 1, 0}, {1, 1, 1, 1}},
    {{1, 0, 1, 1, 0}, {1, 1, 1, 1}}, {{1, 0, 0, 1, 0}, {1, 1, 1, 0}},
    {{0, 1, 1, 1, 0}, {1, 0, 0, 1}}, {{0, 1, 0, 1, 0}, {1, 0, 0, 1}},
    {{0, 0, 1, 1, 0}, {1, 0, 0, 1}}, {{0, 0, 0, 1, 0}, {1, 0, 0, 1}},
    {{1, 1, 1, 0, 0}, {0, 0, 0, 0}}, {{1, 1, 0, 0, 0}, {0, 0, 0, 0}},
    {{1, 0, 1, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 1, 1, 0, 0}, {0, 0, 0, 0}}, {{0, 1, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 0, 1, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {{1, 1, 1, 1, 1}, {0, 0, 0, 0}}, {{1, 1, 0, 1, 1}, {0, 0, 0, 0}},
    {{1, 0, 1, 1, 1}, {0, 0, 0, 0}}, {{1, 0, 0, 1, 1}, {0, 0, 0, 0}},
    {{0, 1, 1, 1, 1}, {0, 0, 0, 0}}, {{0, 1, 0, 1, 1}, {0, 0, 0, 0}},
    {{0, 0, 1, 1, 1}, {0, 0, 0, 0}}, {{0, 0, 0, 1, 1}, {0, 0, 0, 0}},
    {{1, 1, 1, 0, 1}, {0, 0, 0, 0}}, {{1, 1, 0, 0, 1}, {0, 0, 0, 0}},
    {{1, 0, 1, 0, 1}, {0, 0, 0, 0}}, {{1, 0, 0, 0, 1}, {0, 0, 0, 0}},
    {{0, 1, 1, 0, 1}, {0, 0, 0, 0}}, {{0, 1, 0, 0, 1}, {0, 0, 0, 0}},
    {{0, 0, 1, 0, 1}, {0, 0, 0, 0}}, {{0, 0, 0, 0, 1}, {0, 0, 0, 0}},
};
inline constexpr int kEnableRuleRows = sizeof kEnableRule / sizeof kEnableRule[0];

constexpr ShownView ExpectedView(const HostState& state) {
  ShownView shown;
  shown.values[ZORVAMXControlMainSwitch] = state.enabled;
  shown.values[ZORVAMXControl3d] = state.threeD;
  shown.values[ZORVAMXControlAutoVolume] = state.autoVolume;
  shown.speakerModeSupported = state.speakerModeSupported;
  for (const EnableRow& row : kEnableRule) {
    const HostState& r = row.state;
    if (r.enabled == state.enabled && r.threeD == state.threeD &&
        r.autoVolume == state.autoVolume && r.speakerModeSupported == state.speakerModeSupported &&
        r.recordingBypassed == state.recordingBypassed) {
      for (int control = 0; control < ZORVAMXControlCount; ++control)
        shown.enabled[control] = row.controls[control];
    }
  }
  return shown;
}

}  // namespace zorvamx::testing
