// zorvamx-reg: query, change and watch the registry the library uses, in the
// manner of the Windows reg command.
#include <iostream>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "platform/tooling/registry_admin.h"
#include "registry/reg_command_line.h"
#include "registry/reg_commands.h"

int main(int argc, char** argv) {
  using namespace zorvamx::tools;
  std::vector<std::string> args(argv + 1, argv + argc);
  RegParseResult parsed = ParseRegCommandLine(args);
  if (!parsed.command) {
    std::cerr << "ERROR: " << parsed.error << "\nType \"zorvamx-reg /?\" for usage.\n";
    return kExitUsage;
  }
  const RegCommand& command = *parsed.command;
  std::wstring rootProblem = zorvamx::platform::RootProblem();
  if (command.verb != RegVerb::kHelp && !rootProblem.empty()) {
    std::cerr << "ERROR: Cannot use the registry: "
              << zorvamx::platform::Utf8FromWide(rootProblem) << ".\n";
    return kExitFailed;
  }
  switch (command.verb) {
    case RegVerb::kHelp:
      std::cout << RegUsage();
      return kExitDone;
    case RegVerb::kQuery:
      return RunQuery(command, std::cout, std::cerr);
    case RegVerb::kAdd:
      return RunAdd(command, std::cout, std::cerr);
    case RegVerb::kDelete:
      return RunDelete(command, std::cout, std::cerr);
    case RegVerb::kWatch:
      return RunWatch(command, std::cout, std::cerr);
  }
  return kExitUsage;
}
