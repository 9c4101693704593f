// The command line of zorvamx-reg, modelled on the Windows `reg` command:
//
//   query  KEY [/v NAME] [/s]
//   add    KEY [/v NAME [/t TYPE] /d DATA] [/f]
//   delete KEY [/v NAME] [/f]
//   watch  KEY
//
// KEY is HKLM\path or HKEY_LOCAL_MACHINE\path. Parsing only checks and
// converts; nothing here touches the registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::tools {

enum class RegVerb { kQuery, kAdd, kDelete, kWatch, kHelp };

struct RegValueData {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};

struct RegCommand {
  RegVerb verb = RegVerb::kHelp;
  std::wstring keyPath;  // below the root; empty for the root itself
  std::optional<std::wstring> valueName;
  std::optional<RegValueData> data;  // add with /v
  bool force = false;                // /f
  bool recursive = false;            // /s
};

struct RegParseResult {
  std::optional<RegCommand> command;
  std::string error;  // set when command is empty
};

// `args` excludes the program name.
RegParseResult ParseRegCommandLine(const std::vector<std::string>& args);

// "HKLM\SOFTWARE\X" -> L"SOFTWARE\X". Refuses other roots, and empty, "."
// or ".." key names, which would leave the key they are written in.
std::optional<std::wstring> ParseKeyName(std::string_view text, std::string* error);

// REG_DWORD data: decimal or 0x-hexadecimal, 0 to 4294967295; a negative
// decimal down to -2147483648 is stored in two's complement.
std::optional<uint32_t> ParseDwordData(std::string_view text, std::string* error);

// REG_BINARY data: an even number of hexadecimal digits, e.g. "01ff".
std::optional<std::vector<uint8_t>> ParseBinaryData(std::string_view text,
                                                    std::string* error);

// "REG_DWORD", "REG_SZ", "REG_BINARY" (any case) to the type tag.
std::optional<uint32_t> ParseTypeName(std::string_view text);

// The text printed for `zorvamx-reg /?`.
std::string RegUsage();

}  // namespace zorvamx::tools
