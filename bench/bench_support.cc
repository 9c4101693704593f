/*
 * Prepares the registry state a benchmark's controller reads. Constructing a BenchRegistry writes
 * the three settings switches and, on request, one endpoint's values; AddEndpoint makes more
 * endpoints. Each value goes through WriteDword, which creates its key first, and each endpoint is
 * handed to scratch_ before anything is written below it.
 */
#include "bench_support.h"

#include <cwchar>

#include "endpoint/fx_properties_key.h"
#include "endpoint/property_key_value_name.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "settings/settings_key.h"

namespace zorvamx::bench {

const wchar_t* BenchRegistry::EndpointId() {
  return L"{0.0.0.00000000}.{0badbe7c-1111-2222-3333-444455556666}";
}

std::wstring BenchRegistry::SettingsKey() { return settings::kSettingsKeyPath; }

std::wstring BenchRegistry::FxKey() const {
  return *endpoint::BuildFxPropertiesKeyPath(EndpointId());
}

std::wstring BenchRegistry::AddEndpoint(int index) {
  wchar_t id[80];
  // The last group is index + 1 in twelve hex digits: index 0 ends in 000000000001, index 15 in
  // 000000000010.
  std::swprintf(id, sizeof id / sizeof id[0], L"{0.0.0.00000000}.{0badbe7c-1111-2222-3333-%012x}",
                index + 1);
  std::wstring fx = *endpoint::BuildFxPropertiesKeyPath(id);
  // Cutting at the last backslash tracks the parent of the key that holds the values.
  scratch_.Track(fx.substr(0, fx.rfind(L'\\')));
  WriteDword(fx, endpoint::PropertyKeyValueName(endpoint::PKEY_ApoBypassOnSpeakerModeChange), 1);
  WriteDword(fx, endpoint::PropertyKeyValueName(endpoint::PKEY_ApoBypassOnRecordingStream), 0);
  return id;
}

BenchRegistry::BenchRegistry(bool withEndpoint) {
  WriteDword(SettingsKey(), settings::kEnabledValue, 1);
  WriteDword(SettingsKey(), settings::k3dEnabledValue, 1);
  WriteDword(SettingsKey(), settings::kAutoVolumeEnabledValue, 1);
  std::wstring fx = FxKey();
  // Tracked even when withEndpoint is false, so an endpoint key made later is covered too.
  scratch_.Track(fx.substr(0, fx.rfind(L'\\')));
  if (withEndpoint) {
    WriteDword(fx, endpoint::PropertyKeyValueName(endpoint::PKEY_ApoBypassOnSpeakerModeChange), 1);
    WriteDword(fx, endpoint::PropertyKeyValueName(endpoint::PKEY_ApoBypassOnRecordingStream), 0);
  }
}

bool WriteDword(const std::wstring& key, const std::wstring& name, uint32_t value) {
  // Creation comes first, so callers may name a key that does not exist yet.
  if (!platform::CreateKey(key)) return false;
  platform::RegistryKey opened = platform::RegistryKey::Open(key, platform::KeyAccess::kWrite);
  return opened && opened.SetDword(name, value);
}

}  // namespace zorvamx::bench
