// What a registry key monitor calls after each change of its key.
#pragma once

namespace zorvamx::platform {
class RegistryKey;
}

// The key belongs to the caller: read through it, never keep or close it.
class RegistryValueChangedObserver {
 public:
  virtual ~RegistryValueChangedObserver() = default;
  // After a change of the key: report what it shows.
  virtual void OnRegistryValueChanged(const zorvamx::platform::RegistryKey& key) = 0;
  // After a report whose read may have missed a later change: read again
  // and report only what differs from what was last reported.
  virtual void OnRegistryValueRechecked(const zorvamx::platform::RegistryKey& key) = 0;
};
