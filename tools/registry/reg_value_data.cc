#include "registry/reg_value_data.h"

#include <array>
#include <limits>

#include "common/text_checks.h"
#include "common/value_types.h"
#include "platform/hex_digit.h"
#include "platform/little_endian.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"

namespace zorvamx::tools {

namespace {

namespace platform = zorvamx::platform;

// Digits in `base`; false when one is not a digit or the number passes
// 64 bits.
bool ParseUnsigned(std::string_view digits, int base, uint64_t* value, bool* overflow) {
  *value = 0;
  *overflow = false;
  if (digits.empty()) return false;
  for (char c : digits) {
    int digit = base == 16 ? platform::HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    uint64_t limit = std::numeric_limits<uint64_t>::max();
    if (*value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
      *overflow = true;  // keep reading: a later non-digit is the better message
    } else {
      *value = *value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
  }
  return true;
}

// A number of `bits` (32 or 64): decimal or 0x-hexadecimal.
std::optional<uint64_t> ParseNumber(std::string_view text, int bits, const char* typeName,
                                    std::string* error) {
  const uint64_t limit =
      bits == 64 ? std::numeric_limits<uint64_t>::max() : std::numeric_limits<uint32_t>::max();
  if (!text.empty() && text[0] == '-') {
    *error = std::string("Invalid ") + typeName + " data '" + std::string(text) +
             "': a negative number is not taken (write 0x" +
             (bits == 64 ? "ffffffffffffffff" : "ffffffff") + " for -1)";
    return std::nullopt;
  }
  std::string_view digits = text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  uint64_t value = 0;
  bool overflow = false;
  if (!ParseUnsigned(digits, base, &value, &overflow)) {
    *error = std::string("Invalid ") + typeName + " data '" + std::string(text) +
             "': expected a decimal number or 0x followed by hexadecimal digits";
    return std::nullopt;
  }
  if (overflow || value > limit) {
    *error = std::string("Invalid ") + typeName + " data '" + std::string(text) +
             "': does not fit in " + std::to_string(bits) + " bits (0 to " + std::to_string(limit) +
             ")";
    return std::nullopt;
  }
  return value;
}

std::vector<uint8_t> Packed32(uint32_t value) {
  const std::array<uint8_t, 4> bytes = platform::LittleEndian32(value);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Text with its terminating NUL, as the string types hold it.
std::optional<std::vector<uint8_t>> StringData(std::string_view text, std::string* error) {
  std::optional<std::wstring> wide = StrictWideFromUtf8(text, "data", error);
  if (!wide) return std::nullopt;
  if (wide->find(L'\0') != std::wstring::npos) {
    *error = "Invalid data: a NUL would end the string there";
    return std::nullopt;
  }
  return platform::Utf16LeFromWide(*wide);
}

bool IsNumber(uint32_t type) {
  return type == platform::kRegDword || type == platform::kRegDwordBigEndian ||
         type == platform::kRegQword;
}

}  // namespace

std::optional<uint32_t> ParseDwordData(std::string_view text, std::string* error) {
  std::optional<uint64_t> value = ParseNumber(text, 32, "REG_DWORD", error);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::optional<uint64_t> ParseQwordData(std::string_view text, std::string* error) {
  return ParseNumber(text, 64, "REG_QWORD", error);
}

std::optional<std::vector<uint8_t>> ParseBinaryData(std::string_view text, std::string* error) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2 + 1);
  // With an odd count the first digit stands alone, as the low half of the
  // first byte.
  size_t i = text.size() % 2;
  int first = i == 1 ? platform::HexDigit(text[0]) : 0;
  bool valid = first >= 0;
  if (valid && i == 1) bytes.push_back(static_cast<uint8_t>(first));
  for (; valid && i < text.size(); i += 2) {
    int high = platform::HexDigit(text[i]);
    int low = platform::HexDigit(text[i + 1]);
    valid = high >= 0 && low >= 0;
    if (valid) bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  if (!valid) {
    *error = "Invalid REG_BINARY data '" + std::string(text) +
             "': expected hexadecimal digits, e.g. 01ff";
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> ParseMultiStringData(std::string_view text,
                                                         std::string_view separator,
                                                         std::string* error) {
  std::optional<std::wstring> wide = StrictWideFromUtf8(text, "REG_MULTI_SZ data", error);
  if (!wide) return std::nullopt;
  std::vector<uint8_t> bytes;
  std::wstring sep = platform::WideFromUtf8(separator);
  // One separator may end the list, as in reg's own "fax\0mail\0"; alone, it
  // is the empty list.
  if (wide->size() >= sep.size() &&
      wide->compare(wide->size() - sep.size(), sep.size(), sep) == 0) {
    wide->resize(wide->size() - sep.size());
  }
  if (!wide->empty()) {
    size_t start = 0;
    while (true) {
      size_t end = wide->find(sep, start);
      std::wstring part = wide->substr(start, end == std::wstring::npos ? end : end - start);
      if (part.empty()) {
        // An empty string would end the list early for every reader.
        *error = "Invalid REG_MULTI_SZ data '" + std::string(text) +
                 "': it holds an empty string (separators side by side, or at an end)";
        return std::nullopt;
      }
      std::vector<uint8_t> unit = platform::Utf16LeFromWide(part);
      bytes.insert(bytes.end(), unit.begin(), unit.end());
      if (end == std::wstring::npos) break;
      start = end + sep.size();
    }
  }
  bytes.push_back(0);  // the closing empty string
  bytes.push_back(0);
  return bytes;
}

std::optional<RegValueData> ParseValueData(uint32_t type, std::optional<std::string_view> text,
                                           std::string_view separator, std::string* error) {
  if (!text && IsNumber(type)) {
    *error = "A " + TypeName(type) + " value needs its number: add /d NUMBER";
    return std::nullopt;
  }
  const std::string_view given = text.value_or(std::string_view());
  RegValueData data;
  data.type = type;
  std::optional<std::vector<uint8_t>> bytes;
  switch (type) {
    case platform::kRegDword:
    case platform::kRegDwordBigEndian:
      if (std::optional<uint32_t> number = ParseDwordData(given, error)) bytes = Packed32(*number);
      break;
    case platform::kRegQword:
      if (std::optional<uint64_t> number = ParseQwordData(given, error)) {
        bytes = Packed32(static_cast<uint32_t>(*number));
        std::vector<uint8_t> high = Packed32(static_cast<uint32_t>(*number >> 32));
        bytes->insert(bytes->end(), high.begin(), high.end());
      }
      break;
    case platform::kRegMultiSz:
      bytes = ParseMultiStringData(given, separator, error);
      break;
    case platform::kRegSz:
    case platform::kRegExpandSz:
    case platform::kRegNone:
      bytes = StringData(given, error);
      break;
    case platform::kRegLink:
      bytes = StringData(given, error);
      if (bytes) bytes->resize(bytes->size() - 2);  // a link target is counted, not terminated
      break;
    default:
      bytes = ParseBinaryData(given, error);
      break;
  }
  if (!bytes) return std::nullopt;
  data.bytes = std::move(*bytes);
  return data;
}

}  // namespace zorvamx::tools
