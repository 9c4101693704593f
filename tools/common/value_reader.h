// Reading whole values and keys through the registry interface: a query
// tells the length a value needs, and the value is then read in one buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::platform {
class RegistryKey;
}

namespace zorvamx::tools {

struct NamedValue {
  std::wstring name;
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};

// The value `name` of an open key, whatever its length; nothing when it is
// absent or unreadable.
std::optional<NamedValue> ReadValue(const platform::RegistryKey& key, std::wstring_view name);

// Every readable value of the key at `keyPath`, sorted as listed. Nothing
// when the key cannot be opened.
std::optional<std::vector<NamedValue>> ReadAllValues(std::wstring_view keyPath);

}  // namespace zorvamx::tools
