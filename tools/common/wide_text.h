// Conversions between the UTF-8 of command lines and terminals and the
// wide strings of the registry interface, and the UTF-16LE that REG_SZ data
// is stored as.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::tools {

// Invalid sequences become U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// REG_SZ data: UTF-16LE with a terminating NUL unit.
std::vector<uint8_t> Utf16LeFromWide(std::wstring_view wide);
// Stops at the first NUL unit; an odd trailing byte is ignored.
std::wstring WideFromUtf16Le(const uint8_t* data, size_t size);

}  // namespace zorvamx::tools
