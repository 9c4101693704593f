// The enhancement's settings key below HKEY_LOCAL_MACHINE, shared with the
// audio enhancement itself, and its values in the order they are read.
#pragma once

namespace zorvamx::settings {

inline constexpr wchar_t kSettingsKeyPath[] = L"SOFTWARE\\Halvorn\\ZORVAAPO\\Settings";

inline constexpr wchar_t kEnabledValue[] = L"ZorvaEnabled";
inline constexpr wchar_t k3dEnabledValue[] = L"Zorva3dEnabled";
inline constexpr wchar_t kAutoVolumeEnabledValue[] = L"ZorvaAutoVolumeEnabled";
inline constexpr wchar_t k3DSoundTargetValue[] = L"3DSoundTarget";
inline constexpr wchar_t kDisableSpeakerModeMonitoringValue[] = L"DisableSpeakerModeMonitoring";

// The switches as RestoreDefaults leaves them, and as the installer writes
// them.
struct DefaultSwitches {
  bool enabled;
  bool threeD;
  bool autoVolume;
};
inline constexpr DefaultSwitches kDefaultSwitches{/*enabled=*/true, /*threeD=*/false,
                                                  /*autoVolume=*/false};

}  // namespace zorvamx::settings
