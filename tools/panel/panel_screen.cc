#include "panel/panel_screen.h"

#include <algorithm>

namespace zorvamx::panel {

EnhancementStatus StatusOf(const PanelState& state) {
  if (state.speakerModeSupported < 0 || state.enabled[kControlEnabled] < 0) {
    return EnhancementStatus::kWaiting;
  }
  if (state.speakerModeSupported == 0) return EnhancementStatus::kSpeakerModeBypass;
  if (state.enabled[kControlEnabled] == 0) return EnhancementStatus::kRecordingBypass;
  return EnhancementStatus::kRunning;
}

namespace {

constexpr const char* kControlLabels[kControlCount] = {
    "Enhancement", "3D sound", "Automatic volume", "Restore defaults"};
constexpr const char* kControlKeys[kControlCount] = {"1", "2", "3", "r"};

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

ScreenLine ControlLine(const PanelState& state, int control) {
  bool greyed = state.enabled[control] == 0;
  Style labelStyle = greyed ? Style::kGreyed : Style::kPlain;
  ScreenLine line = {{"   [", Style::kDim},
                     {kControlKeys[control], greyed ? Style::kGreyed : Style::kKey},
                     {"]  ", Style::kDim},
                     {Padded(kControlLabels[control], 20), labelStyle}};
  if (control < kSwitchCount) {
    int on = state.switchOn[control];
    line.push_back(on < 0   ? Segment{" ?  ", Style::kDim}
                   : on > 0 ? Segment{" ON ", greyed ? Style::kGreyed : Style::kOn}
                            : Segment{" off", greyed ? Style::kGreyed : Style::kOff});
  } else {
    line.push_back({"    ", Style::kPlain});
  }
  if (greyed) line.push_back({"    greyed out", Style::kGreyed});
  return line;
}

ScreenLine StatusLine(const PanelState& state) {
  ScreenLine line = {{"  Status        ", Style::kDim}};
  switch (StatusOf(state)) {
    case EnhancementStatus::kWaiting:
      line.push_back({"waiting for the library...", Style::kDim});
      break;
    case EnhancementStatus::kRunning:
      line.push_back({"Running", Style::kGood});
      break;
    case EnhancementStatus::kSpeakerModeBypass:
      line.push_back({"Bypassed: speaker configuration not supported", Style::kWarning});
      break;
    case EnhancementStatus::kRecordingBypass:
      line.push_back({"Bypassed: a recording stream is active", Style::kWarning});
      break;
  }
  return line;
}

constexpr size_t kCommandIndent = 4;
constexpr size_t kContinuationIndent = 8;

void AddCommand(std::vector<ScreenLine>& lines, const std::string& what,
                const std::string& command, int columns) {
  if (command.empty()) return;
  if (!what.empty()) lines.push_back({{"  " + what, Style::kDim}});
  size_t room = static_cast<size_t>(std::max(columns, 40));
  std::vector<std::string> pieces = WrapAtSpaces(command, room - kCommandIndent);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i == 1 && pieces.size() > 1) {
      // Re-wrap the rest for the deeper indent of continuation lines.
      std::string rest;
      for (size_t k = 1; k < pieces.size(); ++k) rest += pieces[k];
      std::vector<std::string> more = WrapAtSpaces(rest, room - kContinuationIndent);
      for (const std::string& piece : more) {
        lines.push_back({{std::string(kContinuationIndent, ' ') + piece, Style::kCommand}});
      }
      break;
    }
    lines.push_back({{std::string(kCommandIndent, ' ') + pieces[i], Style::kCommand}});
  }
}

}  // namespace

std::vector<std::string> WrapAtSpaces(const std::string& text, size_t width) {
  std::vector<std::string> pieces;
  width = std::max<size_t>(width, 8);
  size_t start = 0;
  while (text.size() - start > width) {
    size_t space = text.find_last_of(" \\", start + width - 1);
    // Break after a space or a key separator, if that keeps at least half
    // the line filled.
    size_t end = space != std::string::npos && space >= start + width / 2 ? space + 1
                                                                          : start + width;
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  if (start < text.size() || pieces.empty()) pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<ScreenLine> LayoutPanel(const PanelState& state, const PanelInfo& info,
                                    int columns) {
  std::vector<ScreenLine> lines;
  lines.push_back({{" ZORVAMX enhancement settings", Style::kTitle}});
  lines.push_back({});
  lines.push_back({{"  Endpoint      ", Style::kDim}, {info.endpointId, Style::kPlain}});
  lines.push_back({{"  Registry      ", Style::kDim}, {info.registryRoot, Style::kPlain}});
  lines.push_back({});
  lines.push_back(StatusLine(state));
  ScreenLine speaker = {{"  Speaker mode  ", Style::kDim}};
  speaker.push_back(state.speakerModeSupported < 0   ? Segment{"?", Style::kDim}
                    : state.speakerModeSupported > 0 ? Segment{"supported", Style::kGood}
                                                     : Segment{"not supported", Style::kWarning});
  lines.push_back(speaker);
  lines.push_back({});
  for (int control = 0; control < kControlCount; ++control) {
    lines.push_back(ControlLine(state, control));
  }
  lines.push_back({});
  lines.push_back({{"  Keys: ", Style::kDim},
                   {"1 2 3", Style::kKey}, {" flip a switch   ", Style::kPlain},
                   {"r", Style::kKey}, {" restore defaults   ", Style::kPlain},
                   {"q", Style::kKey}, {" quit", Style::kPlain}});
  lines.push_back({{info.message.empty() ? "" : "  " + info.message, Style::kDim}});
  lines.push_back({});
  std::string heading = "  From a second terminal";
  if (!info.regToolLocation.empty()) heading += " (zorvamx-reg is " + info.regToolLocation + ")";
  lines.push_back({{heading + ":", Style::kPlain}});
  AddCommand(lines, "", info.commands.prefix, columns);
  AddCommand(lines, "switch the enhancement off:", info.commands.switchOff, columns);
  AddCommand(lines, "bypass it for a recording stream (/d 0 ends it):",
             info.commands.recordingStream, columns);
  AddCommand(lines, "bypass it for the speaker configuration (/d 1 ends it):",
             info.commands.speakerMode, columns);
  lines.push_back({{"  (zorvamx-panel --commands prints them unbroken, for copying)",
                    Style::kDim}});
  return lines;
}

}  // namespace zorvamx::panel
