// Faults only the Linux stand-in can be given: value files edited into
// something malformed, truncated or of another type, and write access to the
// settings key's folder taken away while a controller runs.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/tooling/process.h"
#include "platform/registry.h"
#include "support/controller_fixture.h"
#include "support/standin_folder_linux.h"

namespace zorvamx::testing {
namespace {

using namespace std::chrono_literals;
namespace keys = settings;

// Puts `text` in place of the value file in `folder` at once, as an editor
// saving a whole file would.
void PlaceValueFile(const std::string& folder, const std::wstring& name, const std::string& text) {
  const std::string temporary = folder + "/.hand-edit";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good());
  }
  ASSERT_EQ(rename(temporary.c_str(), (folder + "/" + Utf8(name)).c_str()), 0);
}

// Bigger than the largest value file the stand-in reads, and well formed
// apart from that (trailing spaces are allowed).
std::string Oversized(const std::string& line) { return line + std::string(4 << 20, ' '); }

struct FileCase {
  const char* name;
  std::string text;
  bool on;  // how the value then reads
};

std::string CaseName(const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; }

// The main switch's file, edited while the switch is on. A file that does
// not read as a REG_DWORD of at most four bytes leaves the cached state;
// shorter data replaces only the low bytes of the preset 1.
class MalformedSettingTest : public ControllerTest,
                             public ::testing::WithParamInterface<FileCase> {};

TEST_P(MalformedSettingTest, LeavesOrSetsTheSwitchAsItReads) {
  WriteSettings(1, 1, 1);
  CreateAndInitialize();
  ExpectViewReaches(ExpectedView({true, true, true, true, false}));
  PlaceValueFile(FolderOf(scratch_.rootFolder(), kSettingsKey), keys::kEnabledValue,
                 GetParam().text);
  // A later change whose pass re-reads the edited file too.
  WriteDword(kSettingsKey, keys::k3dEnabledValue, 0);
  ExpectViewReaches(ExpectedView({GetParam().on, false, true, true, false}));
  view_.WaitForQuiet();  // the group that reached that state is whole
  EXPECT_EQ(view_.GroupFault(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedSettingTest,
    ::testing::Values(FileCase{"Empty", "", true}, FileCase{"TypeCutShort", "REG_DWO", true},
                      FileCase{"TypeOnly", "REG_DWORD", true},
                      FileCase{"NoDigits", "REG_DWORD 0x\n", true},
                      FileCase{"BadDigits", "REG_DWORD 0xZZ\n", true},
                      FileCase{"NineDigits", "REG_DWORD 0x000000000\n", true},
                      FileCase{"TwoLines", "REG_DWORD 0x0\nREG_DWORD 0x0\n", true},
                      FileCase{"NotText", std::string("\xff\xfe\x00\x01", 4), true},
                      FileCase{"UnknownType", "REG_WHATEVER 0x0\n", true},
                      FileCase{"HexCutMidByte", "REG_DWORD hex:00,0\n", true},
                      FileCase{"String", "REG_SZ \"0\"\n", true},
                      FileCase{"BinaryOfFourBytes", "REG_BINARY hex:00,00,00,00\n", true},
                      FileCase{"Qword", "REG_QWORD 0x0000000000000000\n", true},
                      FileCase{"FiveBytes", "REG_DWORD hex:00,00,00,00,00\n", true},
                      FileCase{"Oversized", Oversized("REG_DWORD 0x0"), true},
                      FileCase{"NoBytes", "REG_DWORD hex:\n", true},
                      FileCase{"OneByte", "REG_DWORD hex:00\n", false},
                      FileCase{"OneDigit", "REG_DWORD 0x0\n", false}),
    CaseName);

// The speaker-mode bypass value's file, edited while the configuration is
// supported. A value that cannot be read counts as 0 (bypassed); one of
// another type is taken as it stands.
class MalformedBypassTest : public ControllerTest,
                            public ::testing::WithParamInterface<FileCase> {};

TEST_P(MalformedBypassTest, ReadsAsItsBytesOrAsZero) {
  WriteSettings(1, 1, 1);
  WriteBypass(1, 1);
  CreateAndInitialize(kEndpointId);
  ExpectViewReaches(ExpectedView({true, true, true, true, true}));
  PlaceValueFile(FolderOf(scratch_.rootFolder(), fxKey_), kSpeakerModeValue, GetParam().text);
  WriteDword(fxKey_, kRecordingValue, 0);
  ExpectViewReaches(ExpectedView({true, true, true, GetParam().on, false}));
  view_.WaitForQuiet();
  EXPECT_EQ(view_.GroupFault(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedBypassTest,
    ::testing::Values(FileCase{"Empty", "", false},
                      FileCase{"BadDigits", "REG_DWORD 0xZZ\n", false},
                      FileCase{"NotText", std::string("\x00\x01\x02", 3), false},
                      FileCase{"Oversized", Oversized("REG_DWORD 0x1"), false},
                      FileCase{"Qword", "REG_QWORD 0x0000000000000001\n", false},
                      // "1" and its terminator in UTF-16: 0x31, not 1.
                      FileCase{"String", "REG_SZ \"1\"\n", false},
                      FileCase{"BinaryOne", "REG_BINARY hex:01,00,00,00\n", true},
                      FileCase{"OneByte", "REG_DWORD hex:01\n", true}),
    CaseName);

// Write access to the settings key's folder goes away while a controller
// runs in an unprivileged process that owns the folder, and comes back: in
// between, commands write nothing and change nothing; afterwards they work
// again. The process itself changes the folder's mode, so that no other
// thread runs while the test forks it.
bool RunWhileAccessIsRevoked(void* context) {
  const std::string& folder = *static_cast<const std::string*>(context);
  RecordingView view;
  std::unique_ptr<ZORVAMXGUIControllerInterface> controller(
      CreateZORVAMXGUIController(&view, nullptr));
  controller->Initialize();
  controller->ToggleEnabled();
  if (!view.WaitForState(ExpectedView({false, true, true, true, false}))) return false;

  if (chmod(folder.c_str(), 0555) != 0) return false;
  view.WaitForQuiet();
  size_t calls = view.callCount();
  controller->ToggleEnabled();
  controller->ToggleAutoVolumeEnabled();
  controller->RestoreDefaults();
  std::this_thread::sleep_for(300ms);
  bool unchanged = view.callCount() == calls &&
                   ReadDword(kSettingsKey, keys::kEnabledValue) == 0u &&
                   ReadDword(kSettingsKey, keys::kAutoVolumeEnabledValue) == 1u;

  if (chmod(folder.c_str(), 0755) != 0) return false;
  controller->ToggleAutoVolumeEnabled();
  bool followsAgain = view.WaitForState(ExpectedView({false, true, false, true, false}));
  controller.reset();
  return unchanged && followsAgain && view.GroupFault().empty();
}

class AccessTest : public ControllerTest {};

TEST_F(AccessTest, WriteAccessTakenAwayMidRunAndGivenBack) {
  WriteSettings(1, 1, 1);
  std::string folder = FolderOf(scratch_.rootFolder(), kSettingsKey);
  // The user the unprivileged process runs as.
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  bool supported = true;
  bool passed = platform::RunUnprivileged(RunWhileAccessIsRevoked, &folder, &supported);
  if (!supported) GTEST_SKIP() << "dropping privileges needs root";
  EXPECT_TRUE(passed);
}

}  // namespace
}  // namespace zorvamx::testing
