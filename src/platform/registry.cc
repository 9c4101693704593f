// What every platform's RegistryKey shares; the rest is in linux/ and win/.
#include "platform/registry.h"

#include <array>
#include <utility>

#include "platform/little_endian.h"

namespace zorvamx::platform {

RegistryKey::RegistryKey() noexcept = default;
RegistryKey::RegistryKey(ImplPtr impl) noexcept : impl_(std::move(impl)) {}
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

bool RegistryKey::SetDword(std::wstring_view name, uint32_t value) const {
  const std::array<uint8_t, 4> bytes = LittleEndian32(value);
  return SetValue(name, kRegDword, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace zorvamx::platform
