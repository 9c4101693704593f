// The registry keeps values in memory (Wine: in its server process): one
// seam write each is fast enough.
#include "platform/registry.h"
#include "value_fill.h"

namespace zorvamx::bench {

bool FillWithValues(const std::wstring& keyPath, int count) {
  platform::RegistryKey key = platform::RegistryKey::Open(keyPath, platform::KeyAccess::kWrite);
  if (!key) return false;
  for (int i = 0; i < count; ++i) {
    if (!key.SetDword(FillerValueName(i), 1)) return false;
  }
  return true;
}

}  // namespace zorvamx::bench
