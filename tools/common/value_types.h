// The registry's value types by the names reg prints and takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvamx::tools {

struct ValueType {
  uint32_t tag;
  const char* name;
  bool addable;  // reg add /t takes it
};

// The named type `name` (any case; REG_DWORD_LITTLE_ENDIAN is REG_DWORD), or
// null.
const ValueType* FindValueType(std::string_view name);

// "REG_DWORD", ...; a tag without a name as "REG_0xN".
std::string TypeName(uint32_t type);

// The names `add /t` takes, "A, B or C", for messages.
std::string AddableTypeNames();

}  // namespace zorvamx::tools
