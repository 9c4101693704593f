#include "panel/outside_commands.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "endpoint/fx_properties_key.h"
#include "endpoint/property_key_value_name.h"
#include "platform/registry_root_variable.h"
#include "platform/text_encoding.h"
#include "settings/settings_key.h"

namespace zorvamx::panel {

namespace {

std::string ValueName(const endpoint::PropertyKey& key) {
  return platform::Utf8FromWide(endpoint::PropertyKeyValueName(key));
}

std::string AddDword(const std::string& regTool, const std::string& keyPath,
                     const std::string& valueName, int data) {
  // A backslash is not among the plain characters of ShellQuoted, so the key path ends up in
  // single quotes and the shell leaves its backslashes alone.
  return regTool + " add " + ShellQuoted("HKLM\\" + keyPath) + " /v " + ShellQuoted(valueName) +
         " /t REG_DWORD /d " + std::to_string(data) + " /f";
}

}  // namespace

std::string ShellQuoted(const std::string& text) {
  // Empty text must be quoted too, or the word would vanish from the command.
  bool plain = !text.empty() &&
               text.find_first_not_of(
                   "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+=:@%") ==
                   std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  // Single quotes cannot hold a single quote, so it closes them, adds an escaped quote and opens
  // them again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string AbsoluteRootFromEnvironment() {
  const char* root = std::getenv(platform::kRegistryRootVariable);
  if (root == nullptr || *root == '\0') return std::string();
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(root, error);
  return error ? std::string(root) : absolute.lexically_normal().string();
}

std::string RootAssignment() {
  std::string root = AbsoluteRootFromEnvironment();
  return root.empty()
             ? std::string()
             : std::string(platform::kRegistryRootVariable) + "=" + ShellQuoted(root) + " ";
}

OutsideCommands BuildOutsideCommands(const std::string& endpointId, const std::string& regTool,
                                     const std::string& saveFile) {
  OutsideCommands commands;
  std::string root = AbsoluteRootFromEnvironment();
  if (!root.empty()) {
    commands.prefix =
        "export " + std::string(platform::kRegistryRootVariable) + "=" + ShellQuoted(root);
  }
  std::string settings = platform::Utf8FromWide(settings::kSettingsKeyPath);
  commands.switchOff =
      AddDword(regTool, settings, platform::Utf8FromWide(settings::kEnabledValue), 0);
  commands.watchSettings = regTool + " watch " + ShellQuoted("HKLM\\" + settings);
  commands.exportSettings =
      regTool + " export " + ShellQuoted("HKLM\\" + settings) + " " + ShellQuoted(saveFile) + " /y";
  commands.importSettings = regTool + " import " + ShellQuoted(saveFile);
  std::optional<std::wstring> fx =
      endpoint::BuildFxPropertiesKeyPath(platform::WideFromUtf8(endpointId));
  if (fx) {
    std::string fxPath = platform::Utf8FromWide(*fx);
    commands.recordingStream =
        AddDword(regTool, fxPath, ValueName(endpoint::PKEY_ApoBypassOnRecordingStream), 1);
    commands.speakerMode =
        AddDword(regTool, fxPath, ValueName(endpoint::PKEY_ApoBypassOnSpeakerModeChange), 0);
  }
  return commands;
}

}  // namespace zorvamx::panel
