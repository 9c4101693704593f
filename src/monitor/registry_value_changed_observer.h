// What a registry key monitor calls after each change of its key.
#pragma once

namespace zorvamx::platform {
class RegistryKey;
}

// The key belongs to the caller: read through it, never keep or close it.
class RegistryValueChangedObserver {
 public:
  virtual ~RegistryValueChangedObserver() = default;
  virtual void OnRegistryValueChanged(const zorvamx::platform::RegistryKey& key) = 0;
};
