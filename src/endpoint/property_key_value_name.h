// Property keys of the endpoint's effect properties and the registry value
// names the audio system stores them under.
#pragma once

#include <cstdint>
#include <string>

namespace zorvamx::endpoint {

struct FormatId {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

struct PropertyKey {
  FormatId formatId;
  uint32_t propertyNumber;
};

// The enhancement is bypassed for the current speaker configuration unless
// this is 1.
inline constexpr PropertyKey PKEY_ApoBypassOnSpeakerModeChange = {
    {0x3ba0cd54, 0x830f, 0x4551, {0xa6, 0xeb, 0xf3, 0xea, 0xb6, 0x8e, 0x37, 0x00}}, 6};
// The enhancement is bypassed for an active recording stream when this is 1.
inline constexpr PropertyKey PKEY_ApoBypassOnRecordingStream = {
    {0x3ba0cd54, 0x830f, 0x4551, {0xa6, 0xeb, 0xf3, 0xea, 0xb6, 0x8e, 0x37, 0x00}}, 26};

// Appends "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx},N" to `text`: the format
// identifier in lower-case hexadecimal, then the property number in decimal.
void AppendPropertyKeyValueName(const PropertyKey& key, std::wstring& text);

// The same name on its own: the registry value name of a property key.
std::wstring PropertyKeyValueName(const PropertyKey& key);

}  // namespace zorvamx::endpoint
