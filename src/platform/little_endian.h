// Registry numbers and UTF-16 text are stored little-endian, whatever the
// machine's own order: the one place that packs and unpacks them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvamx::platform {

inline uint16_t LoadLittleEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline uint32_t LoadLittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline std::array<uint8_t, 2> LittleEndian16(uint16_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

inline std::array<uint8_t, 4> LittleEndian32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The number in the `size` bytes (at most 8) at `bytes`.
inline uint64_t LoadLittleEndian(const uint8_t* bytes, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size && i < 8; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

// Appends the low `size` bytes (at most 8) of `value`.
inline void AppendLittleEndian(uint64_t value, size_t size, std::vector<uint8_t>* out) {
  for (size_t i = 0; i < size && i < 8; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace zorvamx::platform
