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
  kWaiting,  // the library has not drawn everything yet
  kRunning,
  kSpeakerModeBypass,  // unsupported speaker configuration
  kRecordingBypass,    // speaker mode fine, yet every control is greyed out
};

// The view is told the speaker mode directly; a recording-stream bypass
// shows only as the main switch's control being greyed out while the speaker
// mode is supported (nothing else greys that control).
EnhancementStatus StatusOf(const tools::ShownView& state);

struct PanelInfo {
  std::string problem;  // why there is nothing to show (no settings key), or empty
  std::string endpointId;
  std::string registryRoot;
  std::string regToolLocation;  // where zorvamx-reg is, or empty
  OutsideCommands commands;
  std::string message;  // the answer to the last key
};

// The panel for a terminal `columns` wide, every line already wrapped to
// fit. The first `essential` lines (title, status, switches, keys) are what
// the window must have room for; the rest (where things are, commands for a
// second terminal) may be cut off.
struct PanelLayout {
  std::vector<ScreenLine> lines;
  size_t essential = 0;
};
PanelLayout LayoutPanel(const tools::ShownView& state, const PanelInfo& info, int columns);

// Narrower than this, the panel does not draw.
inline constexpr int kMinColumns = 40;

struct WindowSize {
  int columns = 0;
  int rows = 0;
};

// The smallest window at least `columns` wide in which the panel draws: at
// least kMinColumns wide, and as high as the essential lines are at that
// width.
WindowSize SmallestWindow(const tools::ShownView& state, const PanelInfo& info, int columns);

inline bool Holds(WindowSize window, WindowSize needed) {
  return window.columns >= needed.columns && window.rows >= needed.rows;
}

// How many terminal columns `text` (UTF-8) takes.
size_t DisplayWidth(const std::string& text);

// `line` broken into lines of at most `columns` display columns, after a
// space where one is near enough, else after a '\\', '.', ',', '-' or '}',
// else anywhere; lines after the first start with `indent` spaces.
std::vector<ScreenLine> WrapLine(const ScreenLine& line, size_t columns, size_t indent);

}  // namespace zorvamx::panel
