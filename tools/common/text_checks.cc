/*
 * Checks text on its way in and escapes it on its way out. The strict conversion scans the bytes
 * first and converts only when the scan finds nothing wrong, so malformed input ends in an error
 * message with its offset. Printing works on wide characters and encodes the escaped result as
 * UTF-8 last.
 */
#include "common/text_checks.h"

#include <cstdio>

#include "platform/text_encoding.h"

namespace zorvamx::tools {

size_t FirstInvalidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The length of the sequence, and the range its second byte must be in
    // (which rules out overlong forms, surrogates and values past U+10FFFF).
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 are left to the final branch, since they could only begin overlong forms of
    // ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    // Keeps the reads at i + k inside the text; the subtraction cannot wrap, as i is below the
    // size.
    if (text.size() - i < length) return i;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      // Only the second byte has the narrowed range. For E0 80 AF, low is 0xA0, so 0x80 fails and
      // the offset of E0 is returned, not that of 0x80.
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

std::optional<std::wstring> StrictWideFromUtf8(std::string_view text, const std::string& what,
                                               std::string* error) {
  size_t bad = FirstInvalidUtf8(text);
  if (bad == std::string_view::npos) return platform::WideFromUtf8(text);
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[bad]));
  *error = "Invalid " + what + ": not valid UTF-8 (byte " + byte + " at offset " +
           std::to_string(bad) + ")";
  return std::nullopt;
}

std::string Printable(std::wstring_view text) {
  std::wstring shown;
  for (wchar_t c : text) {
    auto code = static_cast<uint32_t>(c);
    bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 ||
                   code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
                   (code >= 0x2066 && code <= 0x2069);
    if (!control) {
      shown.push_back(c);
      continue;
    }
    wchar_t escape[12];
    // The highest code escaped is 0x2069, so four digits suffice and the longest escape is six
    // characters. ESC becomes \\x1B.
    std::swprintf(escape, 12, code < 0x100 ? L"\\x%02X" : L"\\u%04X", code);
    shown += escape;
  }
  return platform::Utf8FromWide(shown);
}

}  // namespace zorvamx::tools
