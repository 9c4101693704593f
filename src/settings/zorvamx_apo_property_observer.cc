/*
 * Caches registry settings in atomics and tells the receiver which ones changed. Loud and quiet
 * reloads share Reload, which takes each value through ReloadSwitch or ReloadNumber: read, compare
 * with the cache, store if different. The mutex covers that step for a single value, not the whole
 * pass, so two reloads on different threads may interleave between values.
 */
#include "settings/zorvamx_apo_property_observer.h"

#include <array>

#include "platform/little_endian.h"
#include "platform/registry.h"
#include "settings/settings_key.h"

using zorvamx::platform::KeyAccess;
using zorvamx::platform::kRegDword;
using zorvamx::platform::RegistryKey;
namespace keys = zorvamx::settings;

namespace {

// Reads a REG_DWORD into a buffer preset to `preset`: data shorter than four
// bytes replaces only the low-order bytes. False when the value is absent,
// unreadable, too long or of another type.
bool QueryDword(const RegistryKey& key, const wchar_t* name, uint32_t preset, uint32_t* number) {
  // With preset 0xFFFFFFFF, a single stored byte 05 gives 0xFFFFFF05, that is -251; with preset 1,
  // a single byte 00 gives 0.
  std::array<uint8_t, 4> buffer = zorvamx::platform::LittleEndian32(preset);
  uint32_t type = 0;
  uint32_t size = static_cast<uint32_t>(buffer.size());
  if (!key.QueryValue(name, &type, buffer.data(), &size) || type != kRegDword) return false;
  *number = zorvamx::platform::LoadLittleEndian32(buffer.data());
  return true;
}

}  // namespace

ZORVAMXAPOPropertyObserver::ZORVAMXAPOPropertyObserver(ZORVAMXAPOPropertyChangeReceiver* receiver)
    : receiver_(receiver) {}

ZORVAMXAPOPropertyObserver::~ZORVAMXAPOPropertyObserver() = default;

void ZORVAMXAPOPropertyObserver::OnRegistryValueChanged(const RegistryKey& key) {
  Reload(key, /*notify=*/true);
}

void ZORVAMXAPOPropertyObserver::ReloadQuietly(const RegistryKey& key) {
  Reload(key, /*notify=*/false);
}

void ZORVAMXAPOPropertyObserver::WriteSettingDword(const wchar_t* name, bool value) {
  RegistryKey key = RegistryKey::Open(keys::kSettingsKeyPath, KeyAccess::kWrite);
  if (key) key.SetDword(name, value ? 1 : 0);
}

bool ZORVAMXAPOPropertyObserver::ReloadSwitch(const RegistryKey& key, const wchar_t* name,
                                              std::atomic<bool>& field, uint32_t preset,
                                              uint32_t* number) {
  std::lock_guard<std::mutex> lock(reloadMutex_);
  // A value that is absent or cannot be read leaves the cache as it was; it does not go back to
  // the default.
  if (!QueryDword(key, name, preset, number)) return false;
  bool on = *number != 0;
  // Only the on/off state is compared: going from 1 to 2 fills number but returns false, so it is
  // not reported.
  if (on == field.load()) return false;
  field.store(on);
  return true;
}

bool ZORVAMXAPOPropertyObserver::ReloadNumber(const RegistryKey& key, const wchar_t* name,
                                              std::atomic<int32_t>& field, uint32_t preset) {
  std::lock_guard<std::mutex> lock(reloadMutex_);
  uint32_t number = 0;
  if (!QueryDword(key, name, preset, &number)) return false;
  auto value = static_cast<int32_t>(number);
  if (value == field.load()) return false;
  field.store(value);
  return true;
}

// Values are handled in a fixed order; each report is made after its store and
// before the next value is read, outside the lock.
void ZORVAMXAPOPropertyObserver::Reload(const RegistryKey& key, bool notify) {
  uint32_t number = 0;
  // The reload stands before notify in the condition, so a quiet pass still updates the cache; the
  // other way round it would skip the read.
  if (ReloadSwitch(key, keys::kEnabledValue, enabled_, 1, &number) && notify)
    receiver_->OnEnabledChanged(number);
  if (ReloadSwitch(key, keys::k3dEnabledValue, threeDEnabled_, 1, &number) && notify)
    receiver_->On3dEnabledChanged(number);
  if (ReloadSwitch(key, keys::kAutoVolumeEnabledValue, autoVolumeEnabled_, 1, &number) && notify)
    receiver_->OnAutoVolumeEnabledChanged(number);
  // The preset travels as 0xFFFFFFFF, so a REG_DWORD with no data reads back as -1, the field's
  // initial value.
  if (ReloadNumber(key, keys::k3DSoundTargetValue, threeDSoundTarget_, static_cast<uint32_t>(-1)) &&
      notify)
    receiver_->On3DSoundTargetChanged();
  if (ReloadSwitch(key, keys::kDisableSpeakerModeMonitoringValue, speakerModeMonitoringDisabled_, 0,
                   &number) &&
      notify)
    receiver_->OnSpeakerModeMonitoringChanged();
}
