#include "common/text_checks.h"

#include <cstdio>

#include "platform/text_encoding.h"

namespace zorvamx::tools {

size_t FirstInvalidUtf8(std::string_view text) {
  // The decoder turns each bad byte into U+FFFD; encoding again shows the
  // first place where the two differ.
  std::string again = platform::Utf8FromWide(platform::WideFromUtf8(text));
  if (again == text) return std::string_view::npos;
  size_t i = 0;
  while (i < text.size() && i < again.size() && text[i] == again[i]) ++i;
  // Back to the start of the sequence the difference is in.
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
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
    std::swprintf(escape, 12, code < 0x100 ? L"\\x%02X" : L"\\u%04X", code);
    shown += escape;
  }
  return platform::Utf8FromWide(shown);
}

}  // namespace zorvamx::tools
