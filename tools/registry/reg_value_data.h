// The data of `zorvamx-reg add /d`, as reg reads it, converted to the bytes
// the registry holds. Only text is handled here; nothing touches the
// registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::tools {

struct RegValueData {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};

// REG_DWORD data: decimal or 0x-hexadecimal, 0 to 4294967295. reg takes no
// sign: "-1" is refused, "0xffffffff" is the way to write it.
std::optional<uint32_t> ParseDwordData(std::string_view text, std::string* error);

// REG_QWORD data: the same forms, 64 bits wide.
std::optional<uint64_t> ParseQwordData(std::string_view text, std::string* error);

// REG_BINARY data (and that of the other binary types): hexadecimal digits,
// e.g. "01ff". An odd count is read as reg reads it, the first digit alone
// making the first byte: "abc" is 0a bc.
std::optional<std::vector<uint8_t>> ParseBinaryData(std::string_view text, std::string* error);

// REG_MULTI_SZ data: strings split at `separator` ("\0" unless /s names
// another), each stored with its NUL, then the closing NUL. One separator at
// the end is allowed ("fax\0mail\0"); the separator alone is the empty list.
std::optional<std::vector<uint8_t>> ParseMultiStringData(std::string_view text,
                                                         std::string_view separator,
                                                         std::string* error);

// The data of `add` for a type, as the registry holds it; `text` is empty
// when /d is not given. REG_DWORD_BIG_ENDIAN is stored as reg stores it, in
// the same little-endian bytes as REG_DWORD.
std::optional<RegValueData> ParseValueData(uint32_t type, std::optional<std::string_view> text,
                                           std::string_view separator, std::string* error);

}  // namespace zorvamx::tools
