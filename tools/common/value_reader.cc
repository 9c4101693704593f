#include "common/value_reader.h"

#include "common/text_checks.h"
#include "common/value_format.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

std::optional<NamedValue> ReadValue(const platform::RegistryKey& key, std::wstring_view name) {
  NamedValue value;
  value.name = name;
  // The length first, then the data; again if the value grew in between.
  platform::ValueQuery query = key.QueryValue(name, nullptr, 0);
  // The limit of four reads keeps a value that grows each time from holding the caller in the
  // loop.
  for (int attempt = 0; attempt < 4 && query; ++attempt) {
    value.data.resize(query.size);
    query = key.QueryValue(name, value.data.data(), static_cast<uint32_t>(value.data.size()));
    if (query) {
      value.type = query.type;
      // The value may have shrunk since its length was asked for, so the unused tail is cut off.
      value.data.resize(query.size);
      return value;
    }
    // Lets the loop go on with the newly reported size; other failures keep their status and end
    // it.
    if (query.status == platform::QueryStatus::kMoreData) query.status = platform::QueryStatus::kOk;
  }
  return std::nullopt;
}

bool HasValue(const platform::RegistryKey& key, std::wstring_view name) {
  return key.QueryValue(name, nullptr, 0).status != platform::QueryStatus::kAbsent;
}

std::string UnreadableReason(std::wstring_view keyPath, std::wstring_view name) {
  const std::wstring problem = platform::ValueProblem(keyPath, name);
  return problem.empty() ? std::string(kDamagedValue) : Printable(problem);
}

std::optional<std::vector<NamedValue>> ReadAllValues(std::wstring_view keyPath) {
  platform::RegistryKey key = platform::RegistryKey::Open(keyPath, platform::KeyAccess::kRead);
  if (!key) return std::nullopt;
  std::vector<NamedValue> values;
  for (std::wstring& name : platform::ListValueNames(keyPath)) {
    if (std::optional<NamedValue> value = ReadValue(key, name)) {
      values.push_back(std::move(*value));
    } else if (HasValue(key, name)) {
      // ReadValue returns nothing for absent and unreadable values alike. Those still present are
      // kept as unreadable with type 0 and no data; those deleted since the listing are left out.
      values.push_back(NamedValue{std::move(name), 0, {}, false});
    }
  }
  return values;
}

}  // namespace zorvamx::tools
