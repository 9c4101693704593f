// The library's cached copy of the settings key, with change reports to a
// receiver, and the write used by the controller's commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "monitor/registry_value_changed_observer.h"
#include "settings/zorvamx_apo_property_change_receiver.h"

class ZORVAMXAPOPropertyObserver : public RegistryValueChangedObserver {
 public:
  // Starts from the absent-value defaults and reads nothing: the owner reads
  // the key once it is watched (ReloadQuietly). `receiver` is not owned.
  explicit ZORVAMXAPOPropertyObserver(ZORVAMXAPOPropertyChangeReceiver* receiver);
  ~ZORVAMXAPOPropertyObserver() override;

  // Re-reads the values through `key` and reports each change.
  void OnRegistryValueChanged(const zorvamx::platform::RegistryKey& key) override;

  // Reads the settings key through `key` without reporting: used once
  // watching has begun, to take in whatever was written before.
  void ReloadQuietly(const zorvamx::platform::RegistryKey& key);

  // Sets `name` to 1 or 0. The cache follows only when the change is read
  // back. Does nothing when the key cannot be opened for writing.
  void WriteSettingDword(const wchar_t* name, bool value);

  // Read from any thread.
  bool enabled() const { return enabled_.load(); }
  bool threeDEnabled() const { return threeDEnabled_.load(); }
  bool autoVolumeEnabled() const { return autoVolumeEnabled_.load(); }
  int32_t threeDSoundTarget() const { return threeDSoundTarget_.load(); }
  bool speakerModeMonitoringDisabled() const { return speakerModeMonitoringDisabled_.load(); }

 private:
  void Reload(const zorvamx::platform::RegistryKey& key, bool notify);
  // Reads one value into `field` and reports whether its state changed.
  bool ReloadSwitch(const zorvamx::platform::RegistryKey& key, const wchar_t* name,
                    std::atomic<bool>& field, uint32_t preset, uint32_t* number);
  bool ReloadNumber(const zorvamx::platform::RegistryKey& key, const wchar_t* name,
                    std::atomic<int32_t>& field, uint32_t preset);

  ZORVAMXAPOPropertyChangeReceiver* const receiver_;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> threeDEnabled_{true};
  std::atomic<bool> autoVolumeEnabled_{true};
  std::atomic<int32_t> threeDSoundTarget_{-1};
  std::atomic<bool> speakerModeMonitoringDisabled_{false};
  // Makes each value's read and store one step, so that of two reloads on
  // different threads the later read is the one that stays cached.
  std::mutex reloadMutex_;
};
