// Output in the layout of the Windows reg command:
//
//   HKEY_LOCAL_MACHINE\SOFTWARE\Halvorn\ZORVAAPO\Settings
//       ZorvaEnabled    REG_DWORD    0x1
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::tools {

// Names and string data are printed with their control characters escaped
// (see Printable in text_checks.h).

// "HKEY_LOCAL_MACHINE" followed by "\path" unless the path is empty.
std::string FullKeyName(std::wstring_view keyPath);

// "REG_DWORD", ...; a tag without a name as "REG_0xN".
std::string TypeName(uint32_t type);

// DWORD and QWORD as 0x-hexadecimal, strings as text (multi-strings joined
// by "\0"), everything else as upper-case hexadecimal digits.
std::string FormatData(uint32_t type, const std::vector<uint8_t>& bytes);

// Four spaces, the name ("(Default)" for the empty one), the type and the
// data, separated by four spaces.
std::string FormatValueLine(std::wstring_view name, uint32_t type,
                            const std::vector<uint8_t>& bytes);

}  // namespace zorvamx::tools
