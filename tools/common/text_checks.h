// Text from users and from the registry, checked before it is stored and
// made harmless before it is printed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorvamx::tools {

// The offset of the first byte of `text` that starts no valid UTF-8
// sequence (stray, truncated, overlong, a surrogate, above U+10FFFF), or
// npos when it is all valid.
size_t FirstInvalidUtf8(std::string_view text);

// `text` as a wide string when it is valid UTF-8; otherwise nothing, and
// `error` says where `what` ("value name", "data", ...) went wrong.
std::optional<std::wstring> StrictWideFromUtf8(std::string_view text, const std::string& what,
                                               std::string* error);

// `text` in UTF-8 with control characters (C0, DEL, C1), line and paragraph
// separators and bidirectional overrides written as \xNN or \uNNNN, so that
// printed names and data can neither drive the terminal nor forge lines.
std::string Printable(std::wstring_view text);

}  // namespace zorvamx::tools
