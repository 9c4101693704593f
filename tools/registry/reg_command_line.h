// The command line of zorvamx-reg, modelled on the Windows `reg` command.
// Each command has a table of its options (reg_command_line.cc), from which
// the usage texts are made too. KEY is HKLM\path or HKEY_LOCAL_MACHINE\path;
// /reg:64 or /reg:32 is accepted once (there is one view of the registry
// here). Parsing only checks and converts; nothing here touches the registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/reg_value_data.h"

namespace zorvamx::tools {

enum class RegVerb {
  kQuery,
  kAdd,
  kDelete,
  kCopy,
  kCompare,
  kExport,
  kImport,
  kWatch,
  kHelp,
  kVersion
};

// query /f: what to look in and how to compare.
struct RegSearch {
  std::wstring pattern = L"*";  // '*' matches any run of characters
  bool keys = true;             // /k, /v, /d narrow the search to what they name
  bool values = true;
  bool data = true;
  bool exact = false;          // /e: the whole name or data, not a part
  bool caseSensitive = false;  // /c
};

// compare: what to print (/oa, /od, /os, /on).
enum class CompareOutput { kDifferences, kAll, kSame, kNothing };

struct RegCommand {
  RegVerb verb = RegVerb::kHelp;
  std::wstring keyPath;                   // below the root; empty for the root itself
  std::wstring keyPath2;                  // copy and compare: the second key
  std::optional<std::wstring> valueName;  // /v NAME, or empty for /ve
  std::optional<RegVerb> helpVerb;        // help: the command asked about, or none for all
  std::optional<RegValueData> data;       // add with /v or /ve
  std::optional<RegSearch> search;        // query /f
  std::vector<uint32_t> types;            // query /t; empty for all types
  std::string multiSeparator = "\\0";     // query /se
  bool typeNumbers = false;               // query /z
  CompareOutput compareOutput = CompareOutput::kDifferences;
  std::string file;            // export and import; "-" for standard output or input
  bool force = false;          // /f of add, delete and copy
  bool recursive = false;      // /s of query, copy, compare and watch
  bool allValues = false;      // /va of delete
  bool overwriteFile = false;  // /y of export
};

struct RegParseResult {
  std::optional<RegCommand> command;
  std::string error;  // set when command is empty
};

// `args` excludes the program name.
RegParseResult ParseRegCommandLine(const std::vector<std::string>& args);

// "HKLM\SOFTWARE\X" -> L"SOFTWARE\X". Refuses other roots, text that is not
// UTF-8, and empty, "." or ".." key names, which would leave the key they
// are written in.
std::optional<std::wstring> ParseKeyName(std::string_view text, std::string* error);

// The text printed for `zorvamx-reg /?`, and for `zorvamx-reg VERB /?`.
std::string RegUsage();
std::string RegUsage(RegVerb verb);

}  // namespace zorvamx::tools
