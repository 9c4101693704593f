// The command line of zorvamx-reg, modelled on the Windows `reg` command:
//
//   query   KEY [/v [NAME] | /ve] [/s] [/se SEPARATOR] [/f [PATTERN]] [/k] [/d] [/c] [/e]
//               [/t TYPE] [/z]
//   add     KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   delete  KEY [/v NAME | /ve | /va] [/f]
//   copy    KEY1 KEY2 [/s] [/f]
//   compare KEY1 KEY2 [/v NAME | /ve] [/s] [/oa | /od | /os | /on]
//   export  KEY FILE|- [/y]
//   import  FILE|-
//   watch   KEY [/s]
//
// KEY is HKLM\path or HKEY_LOCAL_MACHINE\path; /reg:64 and /reg:32 are
// accepted everywhere (there is one view of the registry here). Each command
// has a table of its options (reg_command_line.cc). Parsing only checks and
// converts; nothing here touches the registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct RegValueData {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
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

// REG_DWORD data: decimal or 0x-hexadecimal, 0 to 4294967295; a negative
// decimal down to -2147483648 is stored in two's complement.
std::optional<uint32_t> ParseDwordData(std::string_view text, std::string* error);

// REG_QWORD data: the same forms, 64 bits wide.
std::optional<uint64_t> ParseQwordData(std::string_view text, std::string* error);

// REG_BINARY (and REG_NONE) data: an even number of hexadecimal digits,
// e.g. "01ff".
std::optional<std::vector<uint8_t>> ParseBinaryData(std::string_view text, std::string* error);

// REG_MULTI_SZ data: strings split at `separator` ("\0" unless /s names
// another), each stored with its NUL, then the closing NUL. One separator at
// the end is allowed ("fax\0mail\0").
std::optional<std::vector<uint8_t>> ParseMultiStringData(std::string_view text,
                                                         std::string_view separator,
                                                         std::string* error);

// The data of `add` for a type, as the registry holds it.
std::optional<RegValueData> ParseValueData(uint32_t type, std::string_view text,
                                           std::string_view separator, std::string* error);

// The text printed for `zorvamx-reg /?`.
std::string RegUsage();

}  // namespace zorvamx::tools
