// zorvamx-panel: the enhancement's settings in a terminal, a host of the
// library. `--setup` prepares the registry as an installer would.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "ZORVAMXAPOGUILibrary.h"
#include "common/standard_output.h"
#include "controller/zorvamx_gui_controller.h"
#include "panel/embedded_default.h"
#include "panel/outside_commands.h"
#include "panel/panel_screen.h"
#include "panel/panel_view.h"
#include "panel/sample_endpoint.h"
#include "panel/settings_key_presence.h"
#include "panel/terminal_ui.h"
#include "panel/ui_wakeup.h"
#include "platform/tooling/change_request_problem.h"
#include "platform/tooling/process.h"
#include "platform/tooling/registry_admin.h"
#include "platform/text_encoding.h"

namespace {

using namespace zorvamx::panel;
using zorvamx::platform::Utf8FromWide;
using zorvamx::platform::WideFromUtf8;

constexpr int kStdinFd = 0;
// Ctrl+C and Ctrl+D as the codes a terminal sends for them; when they arrive as keys the panel
// treats them like q.
constexpr int kCtrlC = 3;
constexpr int kCtrlD = 4;

volatile std::sig_atomic_t stopRequested = 0;
const UiWakeup* signalWakeup = nullptr;

extern "C" void RequestStop(int) {
  stopRequested = 1;
  if (signalWakeup != nullptr) signalWakeup->Wake();
}

// How often the panel looks whether the settings key has come or gone.
constexpr int kKeyCheckMs = 250;

constexpr char kUsage[] =
    "Usage: zorvamx-panel [--endpoint ID] [--setup | --commands]\n"
    "       zorvamx-panel --help | --version\n"
    "\n"
    "  --endpoint ID  the audio render endpoint to show (default: a sample one)\n"
    "  --setup        create the settings key and the endpoint's effect-property\n"
    "                 key with their defaults where they are missing, then exit\n"
    "  --commands     print the zorvamx-reg commands that change what the panel\n"
    "                 shows, then exit\n"
    "\n"
    "Keys: 1 2 3 flip a switch, r restore defaults, q quit.\n"
    "The registry is the folder in $ZORVAMX_REGISTRY_ROOT, or the library's default.\n";

// The zorvamx-reg beside this program, if it is there.
std::string RegToolPath() {
  std::string path = Utf8FromWide(zorvamx::platform::SiblingExecutable(L"zorvamx-reg"));
  // With an error code the check does not throw; a path that cannot be examined counts as absent.
  std::error_code error;
  return std::filesystem::exists(path, error) ? path : std::string();
}

// This program, as a command that runs when pasted anywhere: a full path,
// after the registry root when one is set.
std::string SetupCommand(const std::string& endpointId) {
  std::string self = Utf8FromWide(zorvamx::platform::SiblingExecutable(L"zorvamx-panel"));
  std::string command = RootAssignment() + ShellQuoted(self);
  // main starts from the sample endpoint, so the option is needed just for another one.
  if (endpointId != kSampleEndpointId) command += " --endpoint " + ShellQuoted(endpointId);
  return command + " --setup";
}

// Where the export command saves the settings: an absolute path.
std::string SaveFile() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  // Without a current folder the path must still be absolute, as BuildOutsideCommands expects.
  if (error) folder = "/tmp";
  return (folder / "zorvamx-settings.reg").string();
}

// Quoted here because BuildOutsideCommands puts the name into its commands as it is; the bare name
// relies on the second shell's PATH.
std::string RegCommandName() {
  std::string regTool = RegToolPath();
  return regTool.empty() ? "zorvamx-reg" : ShellQuoted(regTool);
}

void PrintOutsideCommands(const OutsideCommands& commands, std::ostream& out) {
  out << "From a second terminal, change what the panel shows:\n";
  if (!commands.prefix.empty()) out << "  " << commands.prefix << "\n";
  out << "  switch the enhancement off:\n    " << commands.switchOff << "\n";
  // Both endpoint commands are filled in together or not at all, so this one test covers both.
  if (!commands.recordingStream.empty()) {
    out << "  bypass it for a recording stream (/d 0 ends it):\n    " << commands.recordingStream
        << "\n";
    out << "  bypass it for the speaker configuration (/d 1 ends it):\n    " << commands.speakerMode
        << "\n";
  }
  out << "  watch the settings change:\n    " << commands.watchSettings << "\n";
  out << "  save the settings, and restore them:\n    " << commands.exportSettings << "\n    "
      << commands.importSettings << "\n";
}

// The controller command for a key; false when the key is no command.
bool Command(int key, int* control) {
  // The letters work in lower case only, and *control is left untouched for a key that is no
  // command.
  switch (key) {
    case '1':
    case 'e':
      *control = ZORVAMXControlMainSwitch;
      return true;
    case '2':
    case 'd':
      *control = ZORVAMXControl3d;
      return true;
    case '3':
    case 'a':
      *control = ZORVAMXControlAutoVolume;
      return true;
    case 'r':
      *control = ZORVAMXControlRestoreDefaults;
      return true;
  }
  return false;
}

// Indexed by the control number, so the order must follow the ZORVAMXControl constants.
constexpr const char* kActions[ZORVAMXControlCount] = {"flip the enhancement", "flip 3D sound",
                                                       "flip automatic volume", "restore defaults"};

int RunPanel(const std::string& endpointId) {
  UiWakeup wakeup;
  PanelView view(wakeup);
  std::string error;
  std::unique_ptr<TerminalUi> ui = TerminalUi::Open(&error);
  if (!ui) {
    std::cerr << "ERROR: " << error << "\n";
    return 1;
  }
  signalWakeup = &wakeup;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGHUP, RequestStop);

  PanelInfo info;
  info.endpointId = endpointId;
  std::string root = AbsoluteRootFromEnvironment();
  info.registryRoot = root.empty() ? Utf8FromWide(zorvamx::platform::DescribeRoot()) : root;
  std::string regTool = RegToolPath();
  if (!regTool.empty()) {
    info.regToolLocation = "in " + std::filesystem::path(regTool).parent_path().string();
  }
  info.commands = BuildOutsideCommands(endpointId, RegCommandName(), SaveFile());
  const std::string setup = SetupCommand(endpointId);

  std::wstring wideId = WideFromUtf8(endpointId);
  // The library's own class rather than its interface: it also tells why a
  // key is not watched, which the library itself never says.
  std::unique_ptr<ZORVAMXGUIController> controller;
  SettingsKeyPresence settingsKey;
  bool keyWasThere = false;

  // In a window too small for the panel nothing of it shows, so no key but
  // q acts there: a command would change what nobody sees.
  auto sizeNeeded = [&] { return SmallestWindow(view.Snapshot(), info, ui->Size().columns); };

  bool quit = false;
  bool terminalOpen = true;
  while (!quit && terminalOpen && !stopRequested) {
    // The key came: a controller for it. The key went: the controller's
    // monitor has ended, so it goes too, and the panel says why.
    if (controller == nullptr && settingsKey.Find()) {
      view.Reset();
      controller = std::make_unique<ZORVAMXGUIController>(&view, wideId.c_str());
      controller->Initialize();
      keyWasThere = true;
    } else if (controller != nullptr && !settingsKey.StillThere()) {
      controller.reset();  // after this no view call arrives
      view.Reset();
    }
    if (controller != nullptr) {
      // Its monitors cannot follow the keys: what is shown stays as read.
      int error = controller->ChangeRequestError();
      info.problem = error == 0 ? std::string()
                                : "the registry cannot be watched: " +
                                      Utf8FromWide(zorvamx::platform::ChangeRequestProblem(error)) +
                                      "; changes do not show until the panel is started again";
    } else if (std::wstring refused = zorvamx::platform::RootProblem(); !refused.empty()) {
      info.problem = "the registry cannot be used: " + Utf8FromWide(refused);
    } else {
      info.problem =
          (keyWasThere ? "the settings key was deleted: run `" : "settings key not found: run `") +
          setup + "`" + (keyWasThere ? " (or import a saved copy)" : "");
    }
    WindowSize needed = sizeNeeded();
    bool tooSmall = !Holds(ui->Size(), needed);
    if (tooSmall) {
      ui->DrawTooSmall(needed);
    } else {
      ui->Draw(LayoutPanel(view.Snapshot(), info, ui->Size().columns));
    }
    terminalOpen = wakeup.WaitForInputOrWake(kStdinFd, kKeyCheckMs);
    wakeup.Drain();
    for (int key = ui->ReadKey(); key >= 0 && !quit; key = ui->ReadKey()) {
      int control = 0;
      if (key == 'q' || key == 'Q' || key == kCtrlC || key == kCtrlD) {
        quit = true;
      } else if (key == kKeyResize) {
        tooSmall = !Holds(ui->Size(), sizeNeeded());  // the keys after it meet the new size
      } else if (tooSmall) {
        continue;
      } else if (Command(key, &control)) {
        if (controller == nullptr) {
          info.message = "nothing to change without the settings key";
          continue;
        }
        // A greyed-out control takes no clicks; the controller itself only
        // refuses commands while the enhancement is bypassed.
        if (view.Snapshot().enabled[control] != 1) {
          info.message = std::string("greyed out: cannot ") + kActions[control] + " now";
          continue;
        }
        info.message = std::string("key ") + static_cast<char>(key) + ": " + kActions[control];
        switch (control) {
          case ZORVAMXControlMainSwitch:
            controller->ToggleEnabled();
            break;
          case ZORVAMXControl3d:
            controller->Toggle3dEnabled();
            break;
          case ZORVAMXControlAutoVolume:
            controller->ToggleAutoVolumeEnabled();
            break;
          case ZORVAMXControlRestoreDefaults:
            controller->RestoreDefaults();
            break;
        }
      } else {
        info.message = "keys: 1 2 3 flip a switch, r restore defaults, q quit";
      }
    }
  }
  // After this no view call arrives; only then may the view and the wake-up
  // pipe go.
  controller.reset();
  ui.reset();
  signalWakeup = nullptr;
  return 0;
}

}  // namespace

// Reads the arguments in full before doing any work, so a bad one changes nothing in the registry.
// Exits with 2 for a wrong argument and 1 when the setup or the terminal fails; for printed output
// FinishOutput gives the code.
int main(int argc, char** argv) {
  std::string endpointId = kSampleEndpointId;
  bool setup = false;
  bool printCommands = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--setup") {
      setup = true;
    } else if (arg == "--commands") {
      printCommands = true;
    } else if (arg == "--endpoint" && i + 1 < argc) {
      // Takes the next argument as the ID, even one that starts with dashes. With nothing after
      // it, --endpoint falls through to the last branch, which names the missing ID.
      endpointId = argv[++i];
    } else if (arg.rfind("--endpoint=", 0) == 0) {
      // 11 is the length of "--endpoint=", so "--endpoint=abc" gives "abc".
      endpointId = arg.substr(11);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return zorvamx::tools::FinishOutput(std::cout, std::cerr, 0);
    } else if (arg == "--version") {
      std::cout << "zorvamx-panel " << zorvamx::tools::kToolsVersion << "\n";
      return zorvamx::tools::FinishOutput(std::cout, std::cerr, 0);
    } else {
      std::cerr << "ERROR: "
                << (arg == "--endpoint" ? "missing ID after --endpoint"
                                        : "unknown argument '" + arg + "'")
                << "\n\n"
                << kUsage;
      return 2;
    }
  }
  // --setup prints the commands as well, so giving both options does the same as --setup alone.
  if (setup || printCommands) {
    if (setup && !PrepareEmbeddedDefault(endpointId, std::cout, std::cerr)) return 1;
    if (setup) std::cout << "\n";
    PrintOutsideCommands(BuildOutsideCommands(endpointId, RegCommandName(), SaveFile()), std::cout);
    return zorvamx::tools::FinishOutput(std::cout, std::cerr, 0);
  }
  return RunPanel(endpointId);
}
