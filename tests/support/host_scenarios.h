// What a host sees through the DLL, as cases that both of its faces' hosts
// run (tests/dll_host, the GNU face; tests/msvc_host, the Visual C++ face):
// scenarios, each the registry as it starts and then steps, a command or a
// write of the endpoint's effect properties, with the stored switches and the
// view that must follow; and the ways a host ends a controller. Needs no
// header but the public one, so that the freestanding host uses it too.
#pragma once

#include "support/expected_view.h"

namespace zorvamx::testing {

enum class HostAction {
  kToggleEnabled,
  kToggle3d,
  kToggleAutoVolume,
  kRestoreDefaults,
  kEveryCommand,  // the four above, in that order
  kWriteBypass,   // writes HostStep's speakerMode and recordingStream
};

struct HostStep {
  HostAction action;
  int speakerMode, recordingStream;  // kWriteBypass only
  HostState after;                   // the switches stored, and the view
};

struct HostSteps {
  const HostStep* first;
  int count;
};
template <int N>
constexpr HostSteps Steps(const HostStep (&steps)[N]) {
  return {steps, N};
}

// The registry as a scenario starts: the settings, and the endpoint's bypass
// values.
struct HostStored {
  int enabled, threeD, autoVolume, disableSpeakerModeMonitoring;
  int speakerMode, recordingStream;
};

struct HostScenario {
  const char* name;
  HostStored stored;
  HostState initialized;  // what Initialize draws
  HostSteps steps;
};

// Whether a command changed a switch: then the view follows on a worker.
constexpr bool SwitchesDiffer(const HostState& a, const HostState& b) {
  return a.enabled != b.enabled || a.threeD != b.threeD || a.autoVolume != b.autoVolume;
}

// Gives the controller the command of `action`; kWriteBypass is the host's.
inline void IssueCommand(ZORVAMXGUIControllerInterface& controller, HostAction action) {
  switch (action) {
    case HostAction::kToggleEnabled:
      controller.ToggleEnabled();
      break;
    case HostAction::kToggle3d:
      controller.Toggle3dEnabled();
      break;
    case HostAction::kToggleAutoVolume:
      controller.ToggleAutoVolumeEnabled();
      break;
    case HostAction::kRestoreDefaults:
      controller.RestoreDefaults();
      break;
    case HostAction::kEveryCommand:
      controller.ToggleEnabled();
      controller.Toggle3dEnabled();
      controller.ToggleAutoVolumeEnabled();
      controller.RestoreDefaults();
      break;
    case HostAction::kWriteBypass:
      break;
  }
}

namespace host_scenarios {

using A = HostAction;
constexpr bool T = true, F = false;

// Each switch flipped on its own, twice over.
inline constexpr HostStep kEachToggle[] = {
    {A::kToggle3d, 0, 0, {T, T, F, T, F}},         {A::kToggleAutoVolume, 0, 0, {T, T, T, T, F}},
    {A::kToggleEnabled, 0, 0, {F, T, T, T, F}},    {A::kToggle3d, 0, 0, {F, F, T, T, F}},
    {A::kToggleAutoVolume, 0, 0, {F, F, F, T, F}}, {A::kToggleEnabled, 0, 0, {T, F, F, T, F}},
};
// Every command in turn, restore defaults among them.
inline constexpr HostStep kEachCommand[] = {
    {A::kToggle3d, 0, 0, {T, T, F, T, F}},      {A::kToggleAutoVolume, 0, 0, {T, T, T, T, F}},
    {A::kToggleEnabled, 0, 0, {F, T, T, T, F}}, {A::kRestoreDefaults, 0, 0, {T, F, F, T, F}},
    {A::kToggleEnabled, 0, 0, {F, F, F, T, F}}, {A::kToggleEnabled, 0, 0, {T, F, F, T, F}},
};
inline constexpr HostStep kRestoreDefaults[] = {
    {A::kRestoreDefaults, 0, 0, {T, F, F, T, F}},
};
// Each write changes at least one value: Wine signals no rewrite of equal
// data.
inline constexpr HostStep kBypassValues[] = {
    {A::kWriteBypass, 1, 1, {T, F, F, T, T}},  // a recording stream starts
    {A::kWriteBypass, 1, 0, {T, F, F, T, F}},  // and ends
    {A::kWriteBypass, 0, 0, {T, F, F, F, F}},  // an unsupported speaker configuration
    {A::kWriteBypass, 1, 0, {T, F, F, T, F}},  // a supported one again
    {A::kWriteBypass, 0, 1, {T, F, F, F, T}},  // both at once
    {A::kWriteBypass, 1, 0, {T, F, F, T, F}},
};
// During each kind of bypass every command is refused; after it, one works.
inline constexpr HostStep kCommandsWaitForABypassToEnd[] = {
    {A::kWriteBypass, 0, 0, {T, T, F, F, F}},  {A::kEveryCommand, 0, 0, {T, T, F, F, F}},
    {A::kWriteBypass, 1, 0, {T, T, F, T, F}},  {A::kWriteBypass, 1, 1, {T, T, F, T, T}},
    {A::kEveryCommand, 0, 0, {T, T, F, T, T}}, {A::kWriteBypass, 1, 0, {T, T, F, T, F}},
    {A::kWriteBypass, 0, 1, {T, T, F, F, T}},  {A::kEveryCommand, 0, 0, {T, T, F, F, T}},
    {A::kWriteBypass, 1, 0, {T, T, F, T, F}},  {A::kToggleAutoVolume, 0, 0, {T, T, T, T, F}},
};
inline constexpr HostStep kEveryCommandDuringABypass[] = {
    {A::kEveryCommand, 0, 0, {T, F, F, T, T}},
};
// With speaker-mode monitoring off, an unsupported speaker mode greys out
// nothing; a recording stream still does.
inline constexpr HostStep kSpeakerModeMonitoringOff[] = {
    {A::kWriteBypass, 0, 1, {T, F, F, T, T}},
};

}  // namespace host_scenarios

// Stored: enabled, 3D, automatic volume, speaker-mode monitoring off; speaker
// mode, recording stream.
inline constexpr HostScenario kHostScenarios[] = {
    {"InitializeShowsTheStoredSettingsAndEndpointState",
     {0, 0, 1, 0, 1, 0},
     {false, false, true, true, false},
     {}},
    {"EachToggleReachesTheViewOnAWorkerThread",
     {1, 0, 0, 0, 1, 0},
     {true, false, false, true, false},
     Steps(host_scenarios::kEachToggle)},
    {"EachCommandReachesTheViewOnAWorkerThread",
     {1, 0, 0, 0, 1, 0},
     {true, false, false, true, false},
     Steps(host_scenarios::kEachCommand)},
    {"RestoreDefaultsWritesMainOnAndTheOthersOff",
     {0, 1, 1, 0, 1, 0},
     {false, true, true, true, false},
     Steps(host_scenarios::kRestoreDefaults)},
    {"BypassValuesDisableAndEnableTheControls",
     {1, 0, 0, 0, 1, 0},
     {true, false, false, true, false},
     Steps(host_scenarios::kBypassValues)},
    {"CommandsWaitForABypassToEnd",
     {1, 1, 0, 0, 1, 0},
     {true, true, false, true, false},
     Steps(host_scenarios::kCommandsWaitForABypassToEnd)},
    {"CommandsDoNothingWhileBypassedFromTheStart",
     {1, 0, 0, 0, 1, 1},
     {true, false, false, true, true},
     Steps(host_scenarios::kEveryCommandDuringABypass)},
    {"SpeakerModeMonitoringOffKeepsTheControlsUsable",
     {1, 0, 0, 1, 0, 0},
     {true, false, false, true, false},
     Steps(host_scenarios::kSpeakerModeMonitoringOff)},
};
inline constexpr int kHostScenarioCount = sizeof kHostScenarios / sizeof kHostScenarios[0];

// How a host ends a controller; after each, the view hears nothing more.
enum class HostEnd {
  kDelete,                  // on the host's thread
  kDeleteFromAWorkersCall,  // inside a view call a worker makes
  kDeleteInsideInitialize,  // inside a view call Initialize makes
};

struct HostEndCase {
  const char* name;
  HostEnd end;
};

inline constexpr HostEndCase kHostEnds[] = {
    {"DeleteEndsTheViewCalls", HostEnd::kDelete},
    {"DeleteFromAWorkersViewCallEndsTheViewCalls", HostEnd::kDeleteFromAWorkersCall},
    {"DeleteFromAViewCallInsideInitializeEndsTheViewCalls", HostEnd::kDeleteInsideInitialize},
};
inline constexpr int kHostEndCount = sizeof kHostEnds / sizeof kHostEnds[0];

}  // namespace zorvamx::testing
