#include "panel/panel_screen.h"

#include <wchar.h>

#include <algorithm>

#include "platform/text_encoding.h"

namespace zorvamx::panel {

EnhancementStatus StatusOf(const tools::ShownView& state) {
  if (state.speakerModeSupported < 0 || state.enabled[ZORVAMXControlMainSwitch] < 0) {
    return EnhancementStatus::kWaiting;
  }
  if (state.speakerModeSupported == 0) return EnhancementStatus::kSpeakerModeBypass;
  if (state.enabled[ZORVAMXControlMainSwitch] == 0) return EnhancementStatus::kRecordingBypass;
  return EnhancementStatus::kRunning;
}

namespace {

namespace platform = zorvamx::platform;

// This table and the next are indexed by the control number and must keep the same order.
constexpr const char* kControlLabels[ZORVAMXControlCount] = {
    "Enhancement", "3D sound", "Automatic volume", "Restore defaults"};
constexpr const char* kControlKeys[ZORVAMXControlCount] = {"1", "2", "3", "r"};

std::string Padded(std::string text, size_t width) {
  // Counts bytes, which equals columns for the ASCII labels it is used on: "3D sound" gets 12
  // spaces to reach 20.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

ScreenLine ControlLine(const tools::ShownView& state, int control) {
  bool greyed = state.enabled[control] == 0;
  Style labelStyle = greyed ? Style::kGreyed : Style::kPlain;
  ScreenLine line = {{"   [", Style::kDim},
                     {kControlKeys[control], greyed ? Style::kGreyed : Style::kKey},
                     {"]  ", Style::kDim},
                     {Padded(kControlLabels[control], 20), labelStyle}};
  if (control < ZORVAMXSwitchCount) {
    int on = state.values[control];
    line.push_back(on < 0   ? Segment{" ?  ", Style::kDim}
                   : on > 0 ? Segment{" ON ", greyed ? Style::kGreyed : Style::kOn}
                            : Segment{" off", greyed ? Style::kGreyed : Style::kOff});
  } else {
    line.push_back({"    ", Style::kPlain});
  }
  if (greyed) line.push_back({"    greyed out", Style::kGreyed});
  return line;
}

ScreenLine StatusLine(const tools::ShownView& state) {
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
// Equals the length of "  Status        ", so wrapped text continues under its own start.
constexpr size_t kValueIndent = 16;  // where "Status", "Endpoint", ... put their text

int CharWidth(wchar_t c) {
  int width = wcwidth(c);
  return width < 0 ? 1 : width;  // unknown to the locale: one column
}

// One character of a line being wrapped. It keeps its own style, so a break can fall inside a
// segment without losing the colours.
struct Cell {
  wchar_t c;
  Style style;
  int width;
};

// Joins the cells from `from` up to but not including `to`, starting a new segment where the style
// changes. cells[i - 1] is read only while run holds something, so it never reaches back before
// `from`.
ScreenLine ToLine(const std::vector<Cell>& cells, size_t from, size_t to, size_t indent) {
  ScreenLine line;
  if (indent > 0) line.push_back({std::string(indent, ' '), Style::kPlain});
  std::wstring run;
  for (size_t i = from; i < to; ++i) {
    if (!run.empty() && cells[i].style != cells[i - 1].style) {
      line.push_back({platform::Utf8FromWide(run), cells[i - 1].style});
      run.clear();
    }
    run.push_back(cells[i].c);
  }
  if (!run.empty()) line.push_back({platform::Utf8FromWide(run), cells[to - 1].style});
  return line;
}

// columns must not be negative, since the cast would make it a huge width; WrapLine raises 0 to 1.
void AddWrapped(std::vector<ScreenLine>& lines, const ScreenLine& line, int columns,
                size_t indent) {
  for (ScreenLine& piece : WrapLine(line, static_cast<size_t>(columns), indent)) {
    lines.push_back(std::move(piece));
  }
}

void AddCommand(std::vector<ScreenLine>& lines, const std::string& what, const std::string& command,
                int columns) {
  // Drops the caption along with the command, so an endpoint without a key leaves no heading
  // behind.
  if (command.empty()) return;
  if (!what.empty()) AddWrapped(lines, {{"  " + what, Style::kDim}}, columns, 4);
  AddWrapped(lines, {{std::string(kCommandIndent, ' ') + command, Style::kCommand}}, columns,
             kContinuationIndent);
}

}  // namespace

size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (wchar_t c : platform::WideFromUtf8(text)) width += static_cast<size_t>(CharWidth(c));
  return width;
}

std::vector<ScreenLine> WrapLine(const ScreenLine& line, size_t columns, size_t indent) {
  std::vector<Cell> cells;
  for (const Segment& segment : line) {
    for (wchar_t c : platform::WideFromUtf8(segment.text)) {
      cells.push_back({c, segment.style, CharWidth(c)});
    }
  }
  // With at least one column, and the forced step below for wide characters, each pass takes a
  // character and the loop ends.
  columns = std::max<size_t>(columns, 1);
  // An indent of 16 is dropped below 32 columns, so continuation lines keep at least half the
  // width for text.
  if (indent * 2 > columns) indent = 0;  // too narrow to indent
  std::vector<ScreenLine> out;
  size_t start = 0;
  bool first = true;
  while (true) {
    // The first line has the full width; later ones give up the indent that ToLine puts before
    // them.
    size_t room = columns - (first ? 0 : indent);
    size_t used = 0, end = start;
    while (end < cells.size() && used + static_cast<size_t>(cells[end].width) <= room) {
      // A character of width 0, such as a combining mark, still fits when the line is full and so
      // stays with the one before it.
      used += static_cast<size_t>(cells[end++].width);
    }
    if (end == start && end < cells.size()) ++end;  // a character wider than the line
    if (end < cells.size()) {
      // The best break after which the line is still at least half full.
      size_t bestSpace = 0, bestMark = 0, width = 0;
      // With 9 columns, "one two three" first fills up to "one two t". The space after "one" is
      // passed over, as 4 columns are less than half; the one after "two" is taken, and "three"
      // opens the next line.
      for (size_t i = start; i < end; ++i) {
        width += static_cast<size_t>(cells[i].width);
        if (width * 2 < room) continue;
        wchar_t c = cells[i].c;
        if (c == L' ') bestSpace = i + 1;
        if (c == L'\\' || c == L'.' || c == L',' || c == L'-' || c == L'}' || c == L'/') {
          bestMark = i + 1;
        }
      }
      // A space wins even over a later punctuation mark. With neither in the second half, the text
      // is cut where the room ends.
      if (bestSpace > start) {
        end = bestSpace;
      } else if (bestMark > start) {
        end = bestMark;
      }
    }
    out.push_back(ToLine(cells, start, end, first ? 0 : indent));
    first = false;
    start = end;
    while (start < cells.size() && cells[start].c == L' ') ++start;  // no space opens a line
    // Tested after the spaces are skipped, so trailing blanks make no extra line; empty input has
    // its one line by now.
    if (start >= cells.size()) break;
  }
  if (out.empty()) out.push_back({});
  return out;
}

PanelLayout LayoutPanel(const tools::ShownView& state, const PanelInfo& info, int columns) {
  PanelLayout layout;
  std::vector<ScreenLine>& lines = layout.lines;
  AddWrapped(lines, {{" ZORVAMX enhancement settings", Style::kTitle}}, columns, 1);
  if (!info.problem.empty()) {
    AddWrapped(lines, {{"  Status        ", Style::kDim}, {info.problem, Style::kWarning}}, columns,
               kValueIndent);
  } else {
    AddWrapped(lines, StatusLine(state), columns, kValueIndent);
  }
  ScreenLine speaker = {{"  Speaker mode  ", Style::kDim}};
  speaker.push_back(state.speakerModeSupported < 0   ? Segment{"?", Style::kDim}
                    : state.speakerModeSupported > 0 ? Segment{"supported", Style::kGood}
                                                     : Segment{"not supported", Style::kWarning});
  lines.push_back(speaker);
  lines.push_back({});
  for (int control = 0; control < ZORVAMXControlCount; ++control) {
    AddWrapped(lines, ControlLine(state, control), columns, 8);
  }
  lines.push_back({});
  AddWrapped(lines,
             {{"  Keys: ", Style::kDim},
              {"1 2 3", Style::kKey},
              {" flip a switch   ", Style::kPlain},
              {"r", Style::kKey},
              {" restore defaults   ", Style::kPlain},
              {"q", Style::kKey},
              {" quit", Style::kPlain}},
             columns, 8);
  if (!info.message.empty()) {
    AddWrapped(lines, {{"  " + info.message, Style::kDim}}, columns, 4);
  } else {
    lines.push_back({});
  }
  layout.essential = lines.size();

  lines.push_back({});
  AddWrapped(lines, {{"  Endpoint      ", Style::kDim}, {info.endpointId, Style::kPlain}}, columns,
             kValueIndent);
  AddWrapped(lines, {{"  Registry      ", Style::kDim}, {info.registryRoot, Style::kPlain}},
             columns, kValueIndent);
  lines.push_back({});
  std::string heading = "  From a second terminal";
  if (!info.regToolLocation.empty()) heading += " (zorvamx-reg is " + info.regToolLocation + ")";
  AddWrapped(lines, {{heading + ":", Style::kPlain}}, columns, 4);
  AddCommand(lines, "", info.commands.prefix, columns);
  AddCommand(lines, "switch the enhancement off:", info.commands.switchOff, columns);
  AddCommand(lines,
             "bypass it for a recording stream (/d 0 ends it):", info.commands.recordingStream,
             columns);
  AddCommand(lines,
             "bypass it for the speaker configuration (/d 1 ends it):", info.commands.speakerMode,
             columns);
  AddCommand(lines, "save the settings, and restore them:", info.commands.exportSettings, columns);
  AddCommand(lines, "", info.commands.importSettings, columns);
  AddWrapped(lines,
             {{"  (zorvamx-panel --commands prints them unbroken, for copying)", Style::kDim}},
             columns, 4);
  return layout;
}

WindowSize SmallestWindow(const tools::ShownView& state, const PanelInfo& info, int columns) {
  WindowSize needed;
  needed.columns = std::max(columns, kMinColumns);
  needed.rows = static_cast<int>(LayoutPanel(state, info, needed.columns).essential);
  return needed;
}

}  // namespace zorvamx::panel
