#include "common/value_format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/text_checks.h"
#include "common/value_types.h"
#include "platform/hex_digit.h"
#include "platform/little_endian.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

std::string FullKeyName(std::wstring_view keyPath) {
  std::string name = "HKEY_LOCAL_MACHINE";
  if (!keyPath.empty()) name += "\\" + Printable(keyPath);
  return name;
}

namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    text.push_back(platform::kUpperHexDigits[b >> 4]);
    text.push_back(platform::kUpperHexDigits[b & 0xF]);
  }
  return text;
}

// Little-endian number of up to 8 bytes; a short DWORD is what the reader
// of a 4-byte buffer would see of it.
std::string HexNumber(const std::vector<uint8_t>& bytes) {
  const uint64_t number = platform::LoadLittleEndian(bytes.data(), bytes.size());
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(number));
  return text;
}

}  // namespace

std::string FormatData(uint32_t type, const std::vector<uint8_t>& bytes,
                       std::string_view separator) {
  switch (type) {
    // reg reads REG_DWORD_BIG_ENDIAN in the order it stores it, a REG_DWORD's.
    case platform::kRegDword:
    case platform::kRegDwordBigEndian:
      return bytes.size() <= 4 ? HexNumber(bytes) : Hex(bytes);
    case platform::kRegQword:
      return bytes.size() <= 8 ? HexNumber(bytes) : Hex(bytes);
    case platform::kRegSz:
    case platform::kRegExpandSz:
    case platform::kRegLink:
      return Printable(platform::WideFromUtf16Le(bytes.data(), bytes.size()));
    case platform::kRegMultiSz: {
      std::string text;
      size_t offset = 0;
      while (offset + 1 < bytes.size()) {
        std::wstring part = platform::WideFromUtf16Le(bytes.data() + offset, bytes.size() - offset);
        if (part.empty()) break;  // the closing empty string
        if (offset != 0) text += separator;
        text += Printable(part);
        // Units of this string plus its terminator (surrogate pairs count two).
        offset += platform::Utf16LeFromWide(part).size();
      }
      return text;
    }
    default:
      return Hex(bytes);
  }
}

std::string DamagedValueLine(std::wstring_view name, std::string_view reason) {
  return "    " + (name.empty() ? std::string("(Default)") : Printable(name)) +
         "    (cannot be read: " + std::string(reason) + ")";
}

std::string FormatValueLine(std::wstring_view name, uint32_t type,
                            const std::vector<uint8_t>& bytes, const ValueLineStyle& style) {
  std::string line = "    ";
  line += name.empty() ? "(Default)" : Printable(name);
  line += "    " + TypeName(type);
  if (style.typeNumber) line += " (" + std::to_string(type) + ")";
  line += "    " + FormatData(type, bytes, style.separator);
  return line;
}

}  // namespace zorvamx::tools
