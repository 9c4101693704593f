#include "panel/panel_screen.h"

#include <gtest/gtest.h>

#include <clocale>

namespace zorvamx::panel {
namespace {

// Both ints use PanelState's values: -1 for not said yet, 0 for no, 1 for yes. A -1 in either one
// means waiting; with speaker mode 0 the main control no longer matters.
struct StatusCase {
  int speakerModeSupported;
  int mainControlEnabled;
  EnhancementStatus status;
};

class PanelStatus : public ::testing::TestWithParam<StatusCase> {};

// The view never hears of a recording stream directly; the panel infers it
// from the greyed-out main switch.
TEST_P(PanelStatus, FollowsSpeakerModeAndMainControl) {
  tools::ShownView state;
  state.speakerModeSupported = GetParam().speakerModeSupported;
  state.enabled[ZORVAMXControlMainSwitch] = GetParam().mainControlEnabled;
  EXPECT_EQ(StatusOf(state), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Table, PanelStatus,
                         ::testing::Values(StatusCase{-1, -1, EnhancementStatus::kWaiting},
                                           StatusCase{1, -1, EnhancementStatus::kWaiting},
                                           StatusCase{-1, 1, EnhancementStatus::kWaiting},
                                           StatusCase{1, 1, EnhancementStatus::kRunning},
                                           StatusCase{1, 0, EnhancementStatus::kRecordingBypass},
                                           StatusCase{0, 0, EnhancementStatus::kSpeakerModeBypass},
                                           StatusCase{0, 1,
                                                      EnhancementStatus::kSpeakerModeBypass}));

TEST(OutsideCommands, QuoteWhatTheShellWouldChange) {
  EXPECT_EQ(ShellQuoted("/usr/bin/zorvamx-reg"), "/usr/bin/zorvamx-reg");
  EXPECT_EQ(ShellQuoted("HKLM\\SOFTWARE"), "'HKLM\\SOFTWARE'");
  EXPECT_EQ(ShellQuoted("{a},6"), "'{a},6'");
  // A single quote cannot stand inside single quotes: the quoting closes, adds an escaped quote
  // and opens again.
  EXPECT_EQ(ShellQuoted("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuoted(""), "''");
}

struct WrapCase {
  std::string text;
  size_t columns;
  std::vector<std::string> lines;  // with the indent of 2 after the first
};

// googletest prints a failing parameter through this operator; without it the output would be the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const WrapCase& c) { return out << c.text; }

class WrappedLine : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrappedLine, BreaksAtSensiblePointsByDisplayWidth) {
  std::setlocale(LC_CTYPE, "C.UTF-8");  // display widths of characters outside ASCII
  std::vector<ScreenLine> wrapped =
      WrapLine({{GetParam().text, Style::kPlain}}, GetParam().columns, 2);
  std::vector<std::string> texts;
  for (const ScreenLine& line : wrapped) {
    std::string text;
    for (const Segment& segment : line) text += segment.text;
    // The indent counts too: "  three " takes 2 + 5 + 1 = 8 of the 10 columns.
    EXPECT_LE(DisplayWidth(text), GetParam().columns) << text;
    texts.push_back(text);
  }
  EXPECT_EQ(texts, GetParam().lines);
}

// Later lines lose the indent's two columns: "abcdefghijkl" at 5 gives five letters first, then
// three at a time. The last case fits two double-width characters in 4 columns, then the indent
// and one more.
INSTANTIATE_TEST_SUITE_P(
    Table, WrappedLine,
    ::testing::Values(
        WrapCase{"short", 20, {"short"}},
        WrapCase{"one two three four", 10, {"one two ", "  three ", "  four"}},
        // An endpoint identifier breaks after a '.' or a '-', not mid-word.
        WrapCase{"{0.0.0.00000000}.{5f2e1c7a-3b9d-4e61}",
                 20,
                 {"{0.0.0.00000000}.", "  {5f2e1c7a-3b9d-", "  4e61}"}},
        WrapCase{"HKLM\\SOFTWARE\\Halvorn", 14, {"HKLM\\SOFTWARE\\", "  Halvorn"}},
        WrapCase{"abcdefghijkl", 5, {"abcde", "  fgh", "  ijk", "  l"}},
        // Two bytes, one column; and characters two columns wide.
        WrapCase{"r\xc3\xabg-\xc3\xbc r\xc3\xabg", 6, {"r\xc3\xabg-\xc3\xbc ", "  r\xc3\xabg"}},
        WrapCase{"\xe9\x9f\xb3\xe9\x9f\xb3\xe9\x9f\xb3",
                 4,
                 {"\xe9\x9f\xb3\xe9\x9f\xb3", "  \xe9\x9f\xb3"}}));

TEST(PanelLayout, KeepsTheEssentialLinesFirst) {
  tools::ShownView state;
  PanelInfo info;
  info.problem = "settings key not found: run `zorvamx-panel --setup`";
  info.endpointId = "{0.0.0.00000000}.{5f2e1c7a-3b9d-4e61-a8c4-0d7f2b9e6a13}";
  PanelLayout layout = LayoutPanel(state, info, 60);
  ASSERT_GT(layout.lines.size(), layout.essential);
  std::string essential;
  for (size_t i = 0; i < layout.essential; ++i) {
    for (const Segment& segment : layout.lines[i]) essential += segment.text;
    essential += "\n";
  }
  EXPECT_NE(essential.find("settings key not found"), std::string::npos) << essential;
  EXPECT_NE(essential.find("Restore defaults"), std::string::npos) << essential;
  EXPECT_NE(essential.find("q quit"), std::string::npos) << essential;
  EXPECT_EQ(essential.find("Endpoint"), std::string::npos) << essential;
  for (const ScreenLine& line : layout.lines) {
    std::string text;
    for (const Segment& segment : line) text += segment.text;
    EXPECT_LE(DisplayWidth(text), 60u) << text;
  }
}

// A window too narrow gets one answer, whatever its width: the narrowest
// panel, as high as its essential lines are there; one row less is too
// small. A wider window needs no more rows than that.
TEST(SmallestWindow, IsOneSizeForEveryNarrowWindowAndTheLeastThatHolds) {
  tools::ShownView state;
  PanelInfo info;
  info.problem = "settings key not found: run `zorvamx-panel --setup`";
  info.message = "keys: 1 2 3 flip a switch, r restore defaults, q quit";
  WindowSize needed = SmallestWindow(state, info, kMinColumns);
  EXPECT_EQ(needed.columns, kMinColumns);
  EXPECT_EQ(static_cast<size_t>(needed.rows), LayoutPanel(state, info, kMinColumns).essential);
  for (int columns : {1, 20, kMinColumns - 1}) {
    WindowSize asked = SmallestWindow(state, info, columns);
    EXPECT_EQ(asked.columns, needed.columns) << columns;
    EXPECT_EQ(asked.rows, needed.rows) << columns;
  }
  EXPECT_TRUE(Holds(needed, needed));
  EXPECT_FALSE(Holds({needed.columns, needed.rows - 1}, needed));
  EXPECT_FALSE(Holds({needed.columns - 1, needed.rows}, needed));
  WindowSize wide = SmallestWindow(state, info, 200);
  EXPECT_EQ(wide.columns, 200);
  EXPECT_LE(wide.rows, needed.rows);
}

}  // namespace
}  // namespace zorvamx::panel
