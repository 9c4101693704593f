#include "registry/reg_commands.h"

#include <algorithm>
#include <string>

#include "common/value_reader.h"
#include "platform/name_folding.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "platform/text_encoding.h"
#include "common/value_format.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

constexpr char kNotFound[] =
    "ERROR: The system was unable to find the specified registry key or value.\n";
constexpr char kDone[] = "The operation completed successfully.\n";

std::wstring SubkeyPath(const std::wstring& parent, const std::wstring& name) {
  return parent.empty() ? name : parent + L'\\' + name;
}

void PrintValues(const std::wstring& keyPath, std::ostream& out) {
  out << FullKeyName(keyPath) << '\n';
  if (std::optional<std::vector<NamedValue>> values = ReadAllValues(keyPath)) {
    for (const NamedValue& value : *values) {
      out << FormatValueLine(value.name, value.type, value.bytes) << '\n';
    }
  }
  out << '\n';
}

void PrintTree(const std::wstring& keyPath, std::ostream& out) {
  // One walk, however deep the tree: opening each key by its path again
  // would cost time in proportion to its depth.
  platform::WalkKeyTree(keyPath, [&out](const std::wstring& path,
                                        const std::vector<platform::ListedValue>& values) {
    out << FullKeyName(path) << '\n';
    for (const platform::ListedValue& value : values) {
      out << FormatValueLine(value.name, value.type, value.data) << '\n';
    }
    out << '\n';
  });
}

// Names match case-insensitively; show the name as it is stored.
std::wstring StoredSpelling(const std::wstring& keyPath, const std::wstring& name) {
  const std::u16string folded = platform::FoldName(name);
  for (const std::wstring& stored : platform::ListValueNames(keyPath)) {
    if (platform::FoldName(stored) == folded) return stored;
  }
  return name;
}

std::string Quoted(const std::wstring& name) { return "'" + platform::Utf8FromWide(name) + "'"; }

}  // namespace

int RunQuery(const RegCommand& command, std::ostream& out, std::ostream& err) {
  platform::RegistryKey key =
      platform::RegistryKey::Open(command.keyPath, platform::KeyAccess::kRead);
  if (!key) {
    err << kNotFound;
    return kExitFailed;
  }
  out << '\n';
  if (command.valueName) {
    std::optional<NamedValue> value = ReadValue(key, *command.valueName);
    if (!value) {
      err << kNotFound;
      return kExitFailed;
    }
    out << FullKeyName(command.keyPath) << '\n'
        << FormatValueLine(StoredSpelling(command.keyPath, value->name), value->type,
                           value->bytes)
        << "\n\n";
    return kExitDone;
  }
  if (command.recursive) {
    PrintTree(command.keyPath, out);
    return kExitDone;
  }
  PrintValues(command.keyPath, out);
  for (const std::wstring& name : platform::ListSubkeyNames(command.keyPath)) {
    out << FullKeyName(SubkeyPath(command.keyPath, name)) << '\n';
  }
  return kExitDone;
}

int RunAdd(const RegCommand& command, std::ostream& out, std::ostream& err) {
  if (!platform::CreateKey(command.keyPath)) {
    err << "ERROR: Could not create the key " << FullKeyName(command.keyPath) << ".\n";
    return kExitFailed;
  }
  if (!command.valueName) {
    out << kDone;
    return kExitDone;
  }
  platform::RegistryKey key =
      platform::RegistryKey::Open(command.keyPath, platform::KeyAccess::kWrite);
  if (!key) {
    err << "ERROR: Access is denied: " << FullKeyName(command.keyPath)
        << " cannot be opened for writing.\n";
    return kExitFailed;
  }
  platform::RegistryKey reader =
      platform::RegistryKey::Open(command.keyPath, platform::KeyAccess::kRead);
  if (!command.force && reader && ReadValue(reader, *command.valueName)) {
    err << "ERROR: The value " << Quoted(*command.valueName) << " already exists in "
        << FullKeyName(command.keyPath) << "; add /f to overwrite it.\n";
    return kExitFailed;
  }
  const RegValueData& data = *command.data;
  if (!key.SetValue(*command.valueName, data.type, data.bytes.data(),
                    static_cast<uint32_t>(data.bytes.size()))) {
    err << "ERROR: Could not set the value " << Quoted(*command.valueName) << ".\n";
    return kExitFailed;
  }
  out << kDone;
  return kExitDone;
}

int RunDelete(const RegCommand& command, std::ostream& out, std::ostream& err) {
  platform::RegistryKey key =
      platform::RegistryKey::Open(command.keyPath, platform::KeyAccess::kRead);
  if (!key || (command.valueName && !ReadValue(key, *command.valueName))) {
    err << kNotFound;
    return kExitFailed;
  }
  key = platform::RegistryKey();  // a folder held open could keep the tree alive
  if (!command.force) {
    err << "ERROR: Refusing to delete "
        << (command.valueName ? "the value " + Quoted(*command.valueName) + " of " : "")
        << FullKeyName(command.keyPath)
        << (command.valueName ? "" : " and everything below it")
        << " without /f; add /f to confirm.\n";
    return kExitFailed;
  }
  bool deleted = command.valueName ? platform::DeleteValue(command.keyPath, *command.valueName)
                                   : platform::DeleteKeyTree(command.keyPath);
  if (!deleted) {
    err << "ERROR: Could not delete " << FullKeyName(command.keyPath) << ".\n";
    return kExitFailed;
  }
  out << kDone;
  return kExitDone;
}

}  // namespace zorvamx::tools
