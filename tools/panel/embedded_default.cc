#include "panel/embedded_default.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "common/text_checks.h"
#include "common/value_reader.h"
#include "common/value_format.h"
#include "endpoint/fx_properties_key.h"
#include "endpoint/property_key_value_name.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "platform/text_encoding.h"
#include "settings/settings_key.h"

namespace zorvamx::panel {

namespace {

namespace platform = zorvamx::platform;

struct DefaultValue {
  std::wstring name;
  uint32_t data;
};

// What the installer writes: the switches as RestoreDefaults leaves them, no
// particular 3D sound target (-1, as the library assumes while the value is
// absent) and speaker-mode monitoring left on.
std::vector<DefaultValue> SettingsDefaults() {
  return {
      {settings::kEnabledValue, settings::kDefaultSwitches.enabled},
      {settings::k3dEnabledValue, settings::kDefaultSwitches.threeD},
      {settings::kAutoVolumeEnabledValue, settings::kDefaultSwitches.autoVolume},
      {settings::k3DSoundTargetValue, static_cast<uint32_t>(-1)},
      {settings::kDisableSpeakerModeMonitoringValue, 0},
  };
}

// A working endpoint: the speaker configuration is supported (1) and no
// recording stream bypasses the enhancement (0).
std::vector<DefaultValue> EndpointDefaults() {
  // Both entries start with an empty name, which AppendPropertyKeyValueName then extends in place.
  std::vector<DefaultValue> values(2);
  endpoint::AppendPropertyKeyValueName(endpoint::PKEY_ApoBypassOnSpeakerModeChange, values[0].name);
  values[0].data = 1;
  endpoint::AppendPropertyKeyValueName(endpoint::PKEY_ApoBypassOnRecordingStream, values[1].name);
  values[1].data = 0;
  return values;
}

std::string Hex(uint32_t value) {
  // The longest result, 0xffffffff, takes 11 bytes with its NUL.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
  return text;
}

// The data column, wide enough for any DWORD.
std::string Column(std::string text) {
  // 0xffffffff has 10 characters and so fills 12 with its two spaces; a longer kept value still
  // gets two spaces before the word that follows.
  text.resize(std::max<size_t>(text.size() + 2, 12), ' ');
  return text;
}

// ": the reason" the platform gives for a key that failed, or empty.
std::string Reason(std::wstring_view path) {
  std::wstring problem = platform::KeyProblem(path, /*forWriting=*/true);
  return problem.empty() ? std::string() : ": " + tools::Printable(problem);
}

bool PrepareKey(std::wstring_view path, const std::vector<DefaultValue>& values, std::ostream& out,
                std::ostream& err) {
  std::string shownPath = "HKEY_LOCAL_MACHINE\\" + platform::Utf8FromWide(path);
  // Called whether or not the key exists, so a key that is already there has to count as success
  // for a repeated run to get further.
  if (!platform::CreateKey(path)) {
    err << "ERROR: could not create " << shownPath << Reason(path) << "\n";
    return false;
  }
  // Both handles are opened before a value is touched, so a key that cannot be written is reported
  // before its listing starts.
  platform::RegistryKey reader = platform::RegistryKey::Open(path, platform::KeyAccess::kRead);
  platform::RegistryKey writer = platform::RegistryKey::Open(path, platform::KeyAccess::kWrite);
  if (!reader || !writer) {
    err << "ERROR: could not open " << shownPath << " for writing" << Reason(path) << "\n";
    return false;
  }
  out << shownPath << "\n";
  // The longest name sets the column: with a longest name of 30, one of 12 gets 20 spaces after
  // it.
  size_t width = 0;
  for (const DefaultValue& value : values) width = std::max(width, value.name.size());
  for (const DefaultValue& value : values) {
    std::string name = platform::Utf8FromWide(value.name);
    name.append(width + 2 - value.name.size(), ' ');
    // The value counts as present whatever its type, and is shown by that type rather than as a
    // DWORD.
    if (std::optional<tools::NamedValue> kept = tools::ReadValue(reader, value.name)) {
      out << "    " << name << Column(tools::FormatData(kept->type, kept->data)) << "(kept)\n";
      continue;
    }
    if (!writer.SetDword(value.name, value.data)) {
      err << "ERROR: could not write " << name << " in " << shownPath << Reason(path) << "\n";
      return false;
    }
    out << "    " << name << Column(Hex(value.data)) << "(created)\n";
  }
  return true;
}

}  // namespace

bool PrepareEmbeddedDefault(const std::string& endpointId, std::ostream& out, std::ostream& err) {
  out << "Registry root: " << platform::Utf8FromWide(platform::DescribeRoot()) << "\n";
  if (!PrepareKey(settings::kSettingsKeyPath, SettingsDefaults(), out, err)) return false;
  std::optional<std::wstring> fx =
      endpoint::BuildFxPropertiesKeyPath(platform::WideFromUtf8(endpointId));
  // An identifier that yields no key path is not a failure: the settings key, which the panel
  // waits for, is ready by now.
  if (!fx) {
    out << "The endpoint identifier '" << endpointId
        << "' names no effect-property key; only the settings were prepared.\n";
    return true;
  }
  return PrepareKey(*fx, EndpointDefaults(), out, err);
}

}  // namespace zorvamx::panel
