// Registry names compare as the Windows registry compares them: unit by unit
// after a simple uppercase mapping of each UTF-16 code unit, the same in every
// locale. Plain computation, the same on every platform.
#pragma once

#include <string>
#include <string_view>

namespace zorvamx::platform {

// The unit's simple uppercase mapping (itself when it has none within the
// Basic Multilingual Plane, or when it is a surrogate).
char16_t UpcaseUnit(char16_t unit);

// A name as the UTF-16 units it is compared by. Lone surrogates and values
// above U+10FFFF become U+FFFD, as in Utf16LeFromWide; UTF-8 is decoded as
// WideFromUtf8 decodes it.
std::u16string FoldName(std::wstring_view name);
std::u16string FoldUtf8Name(std::string_view name);

// The order names are listed in on every platform: by folded units, ties
// (names alike but for case) broken by spelling.
bool NameLessIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace zorvamx::platform
