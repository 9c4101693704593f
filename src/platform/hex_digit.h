// Hexadecimal digits: their values, for the parsers of names and value
// texts, and their characters, for the writers.
#pragma once

namespace zorvamx::platform {

// 0 to 15, or -1 when `c` is no hex digit (either case). Takes bytes and
// wide characters alike.
constexpr int HexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digit characters of 0 to 15, in each case.
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

}  // namespace zorvamx::platform
