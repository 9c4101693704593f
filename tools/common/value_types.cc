/*
 * Translates between registry type numbers and their names, and decides which types may be added.
 * The name table is indexed by type number, so lookups in both directions and the list of addable
 * names follow its order.
 */
#include "common/value_types.h"

#include <cctype>
#include <cstdio>

#include "platform/registry.h"
#include "platform/value_type_names.h"

namespace zorvamx::tools {

namespace {

// reg's other spelling of REG_DWORD.
constexpr std::string_view kLittleEndianDword = "REG_DWORD_LITTLE_ENDIAN";

// Only `a` is converted to upper case, so `b` must already be upper case; reg_sz matches REG_SZ,
// but not with the arguments swapped.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<uint32_t> FindValueType(std::string_view name) {
  for (uint32_t type = 0; type < platform::kNamedValueTypes; ++type) {
    if (SameIgnoringCase(name, platform::kValueTypeNames[type])) return type;
  }
  // This alias is outside the table and so never appears in AddableTypeNames.
  if (SameIgnoringCase(name, kLittleEndianDword)) return platform::kRegDword;
  return std::nullopt;
}

bool Addable(uint32_t type) {
  // The resource lists are written by drivers only.
  return type < platform::kNamedValueTypes && type != platform::kRegResourceList &&
         type != platform::kRegResourceRequirementsList;
}

std::string TypeName(uint32_t type) {
  if (std::string_view name = platform::ValueTypeName(type); !name.empty()) {
    return std::string(name);
  }
  // Numbers without a name stay distinguishable: 255 becomes REG_0xFF.
  char text[24];
  std::snprintf(text, sizeof text, "REG_0x%X", static_cast<unsigned>(type));
  return text;
}

std::string AddableTypeNames() {
  std::string names;
  std::string_view last;
  for (uint32_t type = 0; type < platform::kNamedValueTypes; ++type) {
    if (!Addable(type)) continue;
    // Each name is held back for one round, so the final one can be joined with "or": three names
    // A, B, C give "A, B or C".
    if (!last.empty()) names += (names.empty() ? "" : ", ") + std::string(last);
    last = platform::kValueTypeNames[type];
  }
  return names + " or " + std::string(last);
}

}  // namespace zorvamx::tools
