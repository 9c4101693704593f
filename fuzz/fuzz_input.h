// Turns fuzzer bytes into wide text. The first byte chooses the width of a
// unit: 2 bytes (UTF-16 as on Windows, surrogates included) or 4 bytes (any
// 32-bit value, as a POSIX wchar_t can hold).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/little_endian.h"

namespace zorvamx::fuzz {

inline std::wstring WideText(const uint8_t* data, size_t size) {
  std::wstring text;
  if (size == 0) return text;
  const size_t width = (data[0] & 1) ? 4 : 2;
  for (size_t i = 1; i + width <= size; i += width) {
    auto unit = static_cast<uint32_t>(platform::LoadLittleEndian(data + i, width));
    if (sizeof(wchar_t) == 2) unit &= 0xFFFF;
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

}  // namespace zorvamx::fuzz
