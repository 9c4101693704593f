#include "panel/settings_key_presence.h"

#include "settings/settings_key.h"

namespace zorvamx::panel {

namespace platform = zorvamx::platform;

bool SettingsKeyPresence::Find() {
  key_ = platform::RegistryKey::Open(settings::kSettingsKeyPath, platform::KeyAccess::kRead);
  if (!key_) return false;
  if (changed_ == nullptr) changed_ = platform::ChangeSignal::Create();
  return StillThere();
}

bool SettingsKeyPresence::StillThere() const {
  // A change request fails once its key has been deleted; the signal
  // itself is never waited for.
  return key_ && changed_ != nullptr && key_.RequestChangeNotification(*changed_);
}

}  // namespace zorvamx::panel
