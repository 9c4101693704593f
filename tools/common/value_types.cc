#include "common/value_types.h"

#include <cctype>
#include <cstdio>

#include "platform/registry.h"

namespace zorvamx::tools {

namespace {

// Numbered as the registry numbers them; reg add /t refuses the resource
// lists, which only drivers write.
constexpr ValueType kTypes[] = {
    {platform::kRegNone, "REG_NONE", true},
    {platform::kRegSz, "REG_SZ", true},
    {platform::kRegExpandSz, "REG_EXPAND_SZ", true},
    {platform::kRegBinary, "REG_BINARY", true},
    {platform::kRegDword, "REG_DWORD", true},
    {platform::kRegDwordBigEndian, "REG_DWORD_BIG_ENDIAN", true},
    {platform::kRegLink, "REG_LINK", true},
    {platform::kRegMultiSz, "REG_MULTI_SZ", true},
    {platform::kRegResourceList, "REG_RESOURCE_LIST", false},
    {platform::kRegFullResourceDescriptor, "REG_FULL_RESOURCE_DESCRIPTOR", true},
    {platform::kRegResourceRequirementsList, "REG_RESOURCE_REQUIREMENTS_LIST", false},
    {platform::kRegQword, "REG_QWORD", true},
};

constexpr ValueType kLittleEndianDword = {platform::kRegDword, "REG_DWORD_LITTLE_ENDIAN", true};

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

const ValueType* FindValueType(std::string_view name) {
  for (const ValueType& type : kTypes) {
    if (SameIgnoringCase(name, type.name)) return &type;
  }
  return SameIgnoringCase(name, kLittleEndianDword.name) ? &kLittleEndianDword : nullptr;
}

std::string TypeName(uint32_t type) {
  for (const ValueType& named : kTypes) {
    if (named.tag == type) return named.name;
  }
  char text[24];
  std::snprintf(text, sizeof text, "REG_0x%X", static_cast<unsigned>(type));
  return text;
}

std::string AddableTypeNames() {
  std::string names;
  const ValueType* last = nullptr;
  for (const ValueType& type : kTypes) {
    if (!type.addable) continue;
    if (last != nullptr) names += names.empty() ? last->name : std::string(", ") + last->name;
    last = &type;
  }
  return names + " or " + last->name;
}

}  // namespace zorvamx::tools
