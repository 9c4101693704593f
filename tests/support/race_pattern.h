// The values `zorvamx_test_writer race` writes, so that a reader can tell a
// whole value from a torn one: round i stores RacePatternSize(b) bytes that
// all equal b = RacePatternByte(i).
#pragma once

#include <cstdint>

namespace zorvamx::test {

inline uint8_t RacePatternByte(uint32_t round) { return static_cast<uint8_t>(round % 251); }

inline uint32_t RacePatternSize(uint8_t byte) { return 1 + (byte * 37u) % 200; }

constexpr uint32_t kRacePatternMaxSize = 200;

}  // namespace zorvamx::test
