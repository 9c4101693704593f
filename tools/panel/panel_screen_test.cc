#include "panel/panel_screen.h"

#include <gtest/gtest.h>

namespace zorvamx::panel {
namespace {

struct StatusCase {
  int speakerModeSupported;
  int mainControlEnabled;
  EnhancementStatus status;
};

class PanelStatus : public ::testing::TestWithParam<StatusCase> {};

// The view never hears of a recording stream directly; the panel infers it
// from the greyed-out main switch.
TEST_P(PanelStatus, FollowsSpeakerModeAndMainControl) {
  PanelState state;
  state.speakerModeSupported = GetParam().speakerModeSupported;
  state.enabled[kControlEnabled] = GetParam().mainControlEnabled;
  EXPECT_EQ(StatusOf(state), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PanelStatus,
    ::testing::Values(StatusCase{-1, -1, EnhancementStatus::kWaiting},
                      StatusCase{1, -1, EnhancementStatus::kWaiting},
                      StatusCase{-1, 1, EnhancementStatus::kWaiting},
                      StatusCase{1, 1, EnhancementStatus::kRunning},
                      StatusCase{1, 0, EnhancementStatus::kRecordingBypass},
                      StatusCase{0, 0, EnhancementStatus::kSpeakerModeBypass},
                      StatusCase{0, 1, EnhancementStatus::kSpeakerModeBypass}));

TEST(OutsideCommands, QuoteWhatTheShellWouldChange) {
  EXPECT_EQ(ShellQuoted("/usr/bin/zorvamx-reg"), "/usr/bin/zorvamx-reg");
  EXPECT_EQ(ShellQuoted("HKLM\\SOFTWARE"), "'HKLM\\SOFTWARE'");
  EXPECT_EQ(ShellQuoted("{a},6"), "'{a},6'");
  EXPECT_EQ(ShellQuoted("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuoted(""), "''");
}

}  // namespace
}  // namespace zorvamx::panel
