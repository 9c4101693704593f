// Whether the settings key is there, and whether it is still the key the
// panel's controller was made for. The library's monitor ends silently when
// its key is deleted and never follows a key made again; the panel, as a
// host, notices and makes a new controller.
#pragma once

#include <memory>

#include "platform/change_signal.h"
#include "platform/registry.h"

namespace zorvamx::panel {

class SettingsKeyPresence {
 public:
  // Opens the settings key if it exists now; true when it does, whether or
  // not it can be watched.
  bool Find();

  // True while the key found last is still there (a key deleted and made
  // again is another key; while the key cannot be watched, one of that path
  // will do). Cheap enough to ask a few times a second.
  bool StillThere() const;

 private:
  platform::RegistryKey key_;
  std::unique_ptr<platform::ChangeSignal> changed_;
};

}  // namespace zorvamx::panel
