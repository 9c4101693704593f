// Fills a key with many values, for the figures that need a large key.
#pragma once

#include <string>

namespace zorvamx::bench {

// The name of the `index`th filler value ("Value000000", ...).
inline std::wstring FillerValueName(int index) {
  std::wstring digits = std::to_wstring(index);
  return L"Value" + std::wstring(digits.size() < 6 ? 6 - digits.size() : 0, L'0') + digits;
}

// Adds `count` REG_DWORD values named by FillerValueName to the existing
// key at `keyPath`. False when one could not be added.
bool FillWithValues(const std::wstring& keyPath, int count);

}  // namespace zorvamx::bench
