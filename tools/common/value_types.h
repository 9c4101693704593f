// The registry's value types by the names reg prints and takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvamx::tools {

// The type named `name` (any case; REG_DWORD_LITTLE_ENDIAN is REG_DWORD), or
// none.
std::optional<uint32_t> FindValueType(std::string_view name);

// Whether reg add /t takes `type`.
bool Addable(uint32_t type);

// "REG_DWORD", ...; a type without a name as "REG_0xN".
std::string TypeName(uint32_t type);

// The names `add /t` takes, "A, B or C", for messages.
std::string AddableTypeNames();

}  // namespace zorvamx::tools
