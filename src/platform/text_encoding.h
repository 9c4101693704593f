// Conversions between UTF-8 (file names, command lines, terminals), the wide
// strings of the registry interface (UTF-16 where wchar_t has 16 bits,
// UTF-32 where it has 32) and the UTF-16LE bytes that REG_SZ data is kept
// as. Plain computation, the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::platform {

// Each byte that starts no valid sequence (stray, truncated, overlong, a
// surrogate or above U+10FFFF) becomes one U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);

// Lone surrogates and values above U+10FFFF become U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

// Strict: false (and `utf8` empty) when `wide` holds a lone surrogate or a
// value above U+10FFFF. NUL is converted like any other character.
bool WideToUtf8(std::wstring_view wide, std::string* utf8);

// REG_SZ data: UTF-16LE with a terminating NUL unit. Lone surrogates and
// values above U+10FFFF become U+FFFD.
std::vector<uint8_t> Utf16LeFromWide(std::wstring_view wide);

// Stops at the first NUL unit; an odd trailing byte is ignored and lone
// surrogates become U+FFFD.
std::wstring WideFromUtf16Le(const uint8_t* data, size_t size);

}  // namespace zorvamx::platform
