// Reading whole values and keys through the registry interface: a query
// tells the length a value needs, and the value is then read in one buffer.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/tooling/registry_admin.h"

namespace zorvamx::platform {
class RegistryKey;
}

namespace zorvamx::tools {

// A value with its name, type and data; `readable` false when it is there
// but cannot be read (damaged, or not in the registry's format).
using NamedValue = platform::ListedValue;

// The value `name` of an open key, whatever its length; nothing when it is
// absent or unreadable.
std::optional<NamedValue> ReadValue(const platform::RegistryKey& key, std::wstring_view name);

// Whether the key holds a value `name`, readable or not.
bool HasValue(const platform::RegistryKey& key, std::wstring_view name);

// Why the value `name` of the key at `keyPath`, there but unreadable,
// cannot be read: "permission denied" where its file may not be read, else
// that it is damaged.
std::string UnreadableReason(std::wstring_view keyPath, std::wstring_view name);

// Every value of the key at `keyPath`, sorted as listed, the unreadable
// ones included. Nothing when the key cannot be opened.
std::optional<std::vector<NamedValue>> ReadAllValues(std::wstring_view keyPath);

}  // namespace zorvamx::tools
