#include "common/value_reader.h"

#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

std::optional<NamedValue> ReadValue(const platform::RegistryKey& key, std::wstring_view name) {
  // Doubling up to well past the largest value the stand-in stores.
  constexpr uint32_t kFirstSize = 256;
  constexpr uint32_t kLastSize = 2u << 20;
  for (uint32_t capacity = kFirstSize; capacity <= kLastSize; capacity *= 2) {
    NamedValue value;
    value.name = name;
    value.bytes.resize(capacity);
    uint32_t size = capacity;
    if (key.QueryValue(name, &value.type, value.bytes.data(), &size)) {
      value.bytes.resize(size);
      return value;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<NamedValue>> ReadAllValues(std::wstring_view keyPath) {
  platform::RegistryKey key = platform::RegistryKey::Open(keyPath, platform::KeyAccess::kRead);
  if (!key) return std::nullopt;
  std::vector<NamedValue> values;
  for (const std::wstring& name : platform::ListValueNames(keyPath)) {
    if (std::optional<NamedValue> value = ReadValue(key, name)) values.push_back(std::move(*value));
  }
  return values;
}

}  // namespace zorvamx::tools
