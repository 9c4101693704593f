// zorvamx-reg: query, change, save, restore and watch the registry the
// library uses, in the manner of the Windows reg command.
#include <iostream>
#include <string>
#include <vector>

#include "common/standard_output.h"
#include "registry/reg_command_line.h"
#include "registry/reg_commands.h"

namespace {

using namespace zorvamx::tools;

int Run(const RegCommand& command) {
  switch (command.verb) {
    case RegVerb::kHelp:
      std::cout << (command.helpVerb ? RegUsage(*command.helpVerb) : RegUsage());
      return kExitDone;
    case RegVerb::kVersion:
      std::cout << "zorvamx-reg " << kToolsVersion << "\n";
      return kExitDone;
    case RegVerb::kQuery:
      return RunQuery(command, std::cout, std::cerr);
    case RegVerb::kAdd:
      return RunAdd(command, std::cout, std::cerr);
    case RegVerb::kDelete:
      return RunDelete(command, std::cout, std::cerr);
    case RegVerb::kCopy:
      return RunCopy(command, std::cout, std::cerr);
    case RegVerb::kCompare:
      return RunCompare(command, std::cout, std::cerr);
    case RegVerb::kExport:
      return RunExport(command, std::cout, std::cerr);
    case RegVerb::kImport:
      return RunImport(command, std::cout, std::cerr);
    case RegVerb::kWatch:
      return RunWatch(command, std::cout, std::cerr);
  }
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  RegParseResult parsed = ParseRegCommandLine(args);
  if (!parsed.command) {
    std::cerr << "ERROR: " << parsed.error << "\nType \"zorvamx-reg /?\" for usage.\n";
    return kExitFailed;
  }
  const int code = Run(*parsed.command);
  // A change is made whether or not the line that reports it gets out.
  const RegVerb verb = parsed.command->verb;
  const bool changed = code == kExitDone && (verb == RegVerb::kAdd || verb == RegVerb::kDelete ||
                                             verb == RegVerb::kCopy || verb == RegVerb::kImport);
  return FinishOutput(std::cout, std::cerr, code, changed ? "; the change was made" : "");
}
