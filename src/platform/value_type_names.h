// The registry's own names for its value types, which the stand-in's value
// files and the tools print and read.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/registry.h"

namespace zorvamx::platform {

// Indexed by the type numbers in registry.h.
inline constexpr std::string_view kValueTypeNames[] = {
    "REG_NONE",
    "REG_SZ",
    "REG_EXPAND_SZ",
    "REG_BINARY",
    "REG_DWORD",
    "REG_DWORD_BIG_ENDIAN",
    "REG_LINK",
    "REG_MULTI_SZ",
    "REG_RESOURCE_LIST",
    "REG_FULL_RESOURCE_DESCRIPTOR",
    "REG_RESOURCE_REQUIREMENTS_LIST",
    "REG_QWORD",
};
inline constexpr uint32_t kNamedValueTypes = static_cast<uint32_t>(std::size(kValueTypeNames));
static_assert(kNamedValueTypes == kRegQword + 1, "a name for every type number");

// The name of `type`; empty for a number the registry has no name for.
constexpr std::string_view ValueTypeName(uint32_t type) {
  return type < kNamedValueTypes ? kValueTypeNames[type] : std::string_view();
}

}  // namespace zorvamx::platform
