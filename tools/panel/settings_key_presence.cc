#include "panel/settings_key_presence.h"

#include <cerrno>

#include "settings/settings_key.h"

namespace zorvamx::panel {

namespace platform = zorvamx::platform;

namespace {
platform::RegistryKey OpenSettingsKey() {
  return platform::RegistryKey::Open(settings::kSettingsKeyPath, platform::KeyAccess::kRead);
}
}  // namespace

bool SettingsKeyPresence::Find() {
  key_ = OpenSettingsKey();
  if (!key_) return false;
  if (changed_ == nullptr) changed_ = platform::ChangeSignal::Create();
  return StillThere();
}

bool SettingsKeyPresence::StillThere() const {
  // A change request fails once its key has been deleted; the signal
  // itself is never waited for.
  if (!key_) return false;
  if (changed_ != nullptr && key_.RequestChangeNotification(*changed_)) return true;
  // Refused for a reason that tells nothing of the key (no inotify left,
  // which the controller reports): then its path tells.
  const bool gone = changed_ != nullptr && key_.ChangeRequestError() == ENOENT;
  return !gone && OpenSettingsKey();
}

}  // namespace zorvamx::panel
