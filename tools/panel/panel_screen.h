// What the panel shows, as styled text lines; the terminal code only paints
// them.
#pragma once

#include <string>
#include <vector>

#include "panel/outside_commands.h"
#include "panel/panel_view.h"

namespace zorvamx::panel {

enum class Style { kPlain, kTitle, kDim, kKey, kOn, kOff, kGreyed, kGood, kWarning, kCommand };

struct Segment {
  std::string text;
  Style style = Style::kPlain;
};
using ScreenLine = std::vector<Segment>;

enum class EnhancementStatus {
  kWaiting,             // the library has not drawn everything yet
  kRunning,
  kSpeakerModeBypass,   // unsupported speaker configuration
  kRecordingBypass,     // speaker mode fine, yet every control is greyed out
};

// The view is told the speaker mode directly; a recording-stream bypass
// shows only as the main switch's control being greyed out while the speaker
// mode is supported (nothing else greys that control).
EnhancementStatus StatusOf(const PanelState& state);

struct PanelInfo {
  std::string endpointId;
  std::string registryRoot;
  std::string regToolLocation;  // where zorvamx-reg is, or empty
  OutsideCommands commands;
  std::string message;          // the answer to the last key
};

// Lines for a terminal `columns` wide: long commands are broken at spaces,
// continued with a deeper indent.
std::vector<ScreenLine> LayoutPanel(const PanelState& state, const PanelInfo& info, int columns);

// `text` in pieces of at most `width` characters, broken after a space or a
// backslash where one is near enough, else hard.
std::vector<std::string> WrapAtSpaces(const std::string& text, size_t width);

}  // namespace zorvamx::panel
