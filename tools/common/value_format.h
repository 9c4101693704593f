// Output in the layout of the Windows reg command:
//
//   HKEY_LOCAL_MACHINE\SOFTWARE\Halvorn\ZORVAAPO\Settings
//       ZorvaEnabled    REG_DWORD    0x1
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/value_types.h"

namespace zorvamx::tools {

// Names and string data are printed with their control characters escaped
// (see Printable in text_checks.h).

// "HKEY_LOCAL_MACHINE" followed by "\path" unless the path is empty.
std::string FullKeyName(std::wstring_view keyPath);

// DWORD and QWORD as 0x-hexadecimal, strings as text (multi-strings joined
// by `separator`), everything else as upper-case hexadecimal digits.
std::string FormatData(uint32_t type, const std::vector<uint8_t>& bytes,
                       std::string_view separator = "\\0");

// How query prints values: /se and /z.
struct ValueLineStyle {
  std::string separator = "\\0";  // between the strings of a REG_MULTI_SZ
  bool typeNumber = false;        // "REG_SZ (1)"
};

// What is wrong with a value that is listed but cannot be read.
inline constexpr char kDamagedValue[] =
    "the value file is damaged or not in the registry stand-in's format";

// The data query /ve shows for a default value that was never set.
inline constexpr char kDefaultNotSet[] = "(value not set)";

// Four spaces, the name and "(cannot be read: REASON)".
std::string DamagedValueLine(std::wstring_view name, std::string_view reason);

// Four spaces, the name ("(Default)" for the empty one), the type and the
// data, separated by four spaces.
std::string FormatValueLine(std::wstring_view name, uint32_t type,
                            const std::vector<uint8_t>& bytes,
                            const ValueLineStyle& style = ValueLineStyle());

}  // namespace zorvamx::tools
