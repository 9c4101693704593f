// The value file format: one line, "<TYPE> <DATA>", meant to be read and
// edited by hand.
//
//   REG_DWORD 0x00000001         a 4-byte REG_DWORD (little-endian number)
//   REG_QWORD 0x0000000000000001 an 8-byte REG_QWORD
//   REG_SZ "C:\\Program Files"   REG_SZ or REG_EXPAND_SZ text in UTF-8, with
//                                \\ and \" escapes; stored as UTF-16LE with
//                                its terminator, as the registry keeps it
//   REG_BINARY hex:01,02,ff      any type: the data bytes in hex
//   REG_DWORD hex:               e.g. a DWORD that is not exactly 4 bytes
//   REG_TYPE(42) hex:00          a type number without a name
//
// Type names are those of the Windows registry (REG_NONE ... REG_QWORD).
// Values are written in the first form that reproduces their exact bytes,
// hex as the fallback. A reader accepts 1 to 8 (DWORD) or 16 (QWORD) hex
// digits after "0x" and ignores trailing white space; any other text makes
// the value unreadable. How the files are read and written:
// value_file_linux.cc.
#include "platform/linux/value_text_linux.h"

#include <algorithm>
#include <cstdio>

#include "platform/hex_digit.h"
#include "platform/little_endian.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "platform/value_type_names.h"

namespace zorvamx::platform::standin {

namespace {

std::string TypeName(uint32_t type) {
  if (std::string_view name = ValueTypeName(type); !name.empty()) return std::string(name);
  return "REG_TYPE(" + std::to_string(type) + ")";
}

bool ParseTypeName(std::string_view text, uint32_t* type) {
  for (uint32_t i = 0; i < kNamedValueTypes; ++i) {
    if (text == kValueTypeNames[i]) {
      *type = i;
      return true;
    }
  }
  constexpr std::string_view kPrefix = "REG_TYPE(";
  if (text.size() <= kPrefix.size() + 1 || text.substr(0, kPrefix.size()) != kPrefix ||
      text.back() != ')') {
    return false;
  }
  std::string_view digits = text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1);
  if (digits.size() > 10) return false;
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  if (number > UINT32_MAX) return false;
  *type = static_cast<uint32_t>(number);
  return true;
}

// The quoted text form of UTF-16LE string data, or false when the bytes
// would not come back exactly from it (no terminator, embedded NULs,
// control characters, unpaired surrogates).
bool QuoteString(const uint8_t* data, size_t size, std::string* out) {
  std::wstring wide = WideFromUtf16Le(data, size);
  std::vector<uint8_t> back = Utf16LeFromWide(wide);
  if (back.size() != size || !std::equal(back.begin(), back.end(), data)) return false;
  for (wchar_t c : wide) {
    if (static_cast<char32_t>(c) < 0x20) return false;
  }
  std::string text = "\"";
  for (char c : Utf8FromWide(wide)) {
    if (c == '\\' || c == '"') text.push_back('\\');
    text.push_back(c);
  }
  text.push_back('"');
  *out = std::move(text);
  return true;
}

// Decodes "..." (UTF-8 with \\ and \" escapes) to UTF-16LE plus terminator.
bool UnquoteString(std::string_view text, std::vector<uint8_t>* out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  text = text.substr(1, text.size() - 2);
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return false;
    if (c == '\\') {
      if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return false;
      c = text[++i];
    }
    utf8.push_back(c);
  }
  // Invalid UTF-8 is refused: only valid text comes back unchanged from
  // the lenient decoding.
  std::wstring wide = WideFromUtf8(utf8);
  if (Utf8FromWide(wide) != utf8) return false;
  *out = Utf16LeFromWide(wide);
  return out->size() <= kMaxValueBytes;
}

std::string HexBytes(const uint8_t* data, size_t size) {
  std::string text = "hex:";
  text.reserve(4 + 3 * size);
  for (size_t i = 0; i < size; ++i) {
    if (i > 0) text.push_back(',');
    text.push_back(kLowerHexDigits[data[i] >> 4]);
    text.push_back(kLowerHexDigits[data[i] & 0xF]);
  }
  return text;
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* out) {
  if (text.substr(0, 4) != "hex:") return false;
  text.remove_prefix(4);
  out->clear();
  if (text.empty()) return true;
  if ((text.size() + 1) % 3 != 0 || (text.size() + 1) / 3 > kMaxValueBytes) return false;
  for (size_t i = 0; i < text.size(); i += 3) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    if (i + 2 < text.size() && text[i + 2] != ',') return false;
    out->push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

// "0x" and 1 to 2 * `bytes` hex digits, stored little-endian in `bytes`
// bytes.
bool ParseNumber(std::string_view text, size_t bytes, std::vector<uint8_t>* out) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  std::string_view digits = text.substr(2);
  if (digits.size() > 2 * bytes) return false;
  uint64_t number = 0;
  for (char c : digits) {
    int digit = HexDigit(c);
    if (digit < 0) return false;
    number = (number << 4) | static_cast<uint64_t>(digit);
  }
  out->clear();
  AppendLittleEndian(number, bytes, out);
  return true;
}

std::string FormatNumber(const uint8_t* data, size_t bytes) {
  const uint64_t number = LoadLittleEndian(data, bytes);
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llx", static_cast<int>(2 * bytes),
                static_cast<unsigned long long>(number));
  return text;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string FormatValue(uint32_t type, const uint8_t* data, size_t size) {
  std::string text = TypeName(type) + " ";
  std::string quoted;
  if (type == kRegDword && size == 4) {
    text += FormatNumber(data, 4);
  } else if (type == kRegQword && size == 8) {
    text += FormatNumber(data, 8);
  } else if ((type == kRegSz || type == kRegExpandSz) && QuoteString(data, size, &quoted)) {
    text += quoted;
  } else {
    text += HexBytes(data, size);
  }
  text.push_back('\n');
  return text;
}

bool ParseValue(std::string_view text, StoredValue* value) {
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  size_t space = text.find(' ');
  if (space == std::string_view::npos) return false;
  uint32_t type = 0;
  if (!ParseTypeName(text.substr(0, space), &type)) return false;
  std::string_view data = text.substr(space + 1);
  while (!data.empty() && data.front() == ' ') data.remove_prefix(1);
  if (data.find('\n') != std::string_view::npos) return false;
  bool parsed;
  if (data.substr(0, 4) == "hex:") {
    parsed = ParseHexBytes(data, &value->data);
  } else if (type == kRegDword) {
    parsed = ParseNumber(data, 4, &value->data);
  } else if (type == kRegQword) {
    parsed = ParseNumber(data, 8, &value->data);
  } else if (type == kRegSz || type == kRegExpandSz) {
    parsed = UnquoteString(data, &value->data);
  } else {
    parsed = false;
  }
  if (!parsed) return false;
  value->type = type;
  return true;
}

}  // namespace zorvamx::platform::standin
