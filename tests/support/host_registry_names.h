// The registry keys and values a host of the DLL works with, written out as
// the system names them, for the Windows hosts that see nothing of the
// library but its public header. Needs no header at all, so that the
// freestanding host uses it too. Each test owns an endpoint of its own below
// kRenderKey.
#pragma once

namespace zorvamx::testing {

inline constexpr wchar_t kVendorKey[] = L"SOFTWARE\\Halvorn";
inline constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Halvorn\\ZORVAAPO\\Settings";
inline constexpr wchar_t kEnabledValue[] = L"ZorvaEnabled";
inline constexpr wchar_t k3dEnabledValue[] = L"Zorva3dEnabled";
inline constexpr wchar_t kAutoVolumeEnabledValue[] = L"ZorvaAutoVolumeEnabled";
inline constexpr wchar_t k3dSoundTargetValue[] = L"3DSoundTarget";
inline constexpr wchar_t kDisableSpeakerModeMonitoringValue[] = L"DisableSpeakerModeMonitoring";

inline constexpr wchar_t kRenderKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
// In an endpoint's FxProperties key, written by the audio system.
inline constexpr wchar_t kSpeakerModeValue[] =
    L"{3ba0cd54-830f-4551-a6eb-f3eab68e3700},6";  // 1: runs
inline constexpr wchar_t kRecordingStreamValue[] =
    L"{3ba0cd54-830f-4551-a6eb-f3eab68e3700},26";  // 1: bypassed

}  // namespace zorvamx::testing
