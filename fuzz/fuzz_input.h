// Turns fuzzer bytes into wide text. The first byte chooses the width of a
// unit: 2 bytes (UTF-16 as on Windows, surrogates included) or 4 bytes (any
// 32-bit value, as a POSIX wchar_t can hold).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvamx::fuzz {

inline std::wstring WideText(const uint8_t* data, size_t size) {
  std::wstring text;
  if (size == 0) return text;
  const size_t width = (data[0] & 1) ? 4 : 2;
  for (size_t i = 1; i + width <= size; i += width) {
    uint32_t unit = 0;
    for (size_t k = 0; k < width; ++k) unit |= static_cast<uint32_t>(data[i + k]) << (8 * k);
    if (sizeof(wchar_t) == 2) unit &= 0xFFFF;
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

}  // namespace zorvamx::fuzz
