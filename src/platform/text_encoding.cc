#include "platform/text_encoding.h"

#include "platform/little_endian.h"

namespace zorvamx::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// wchar_t holds UTF-16 on Windows and UTF-32 elsewhere.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

char32_t Combine(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Calls `emit(unit)` with the UTF-16 units of the scalar value `c`.
template <typename Emit>
void ForEachUtf16Unit(char32_t c, Emit emit) {
  if (c >= 0x10000) {
    emit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    emit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    emit(static_cast<char16_t>(c));
  }
}

void AppendWide(char32_t c, std::wstring* out) {
  if constexpr (kWideIsUtf16) {
    ForEachUtf16Unit(c, [out](char16_t unit) { out->push_back(static_cast<wchar_t>(unit)); });
  } else {
    out->push_back(static_cast<wchar_t>(c));
  }
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Calls `visit(c)` for each character of `wide`, pairing surrogates where
// wchar_t is 16 bits; what is no scalar value is passed on as it is. Stops
// when `visit` returns false; returns whether it went through.
template <typename Visit>
bool ForEachWideCharacter(std::wstring_view wide, Visit visit) {
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char32_t>(wide[i]);
    if (kWideIsUtf16 && IsHighSurrogate(c) && i + 1 < wide.size()) {
      char32_t low = static_cast<char32_t>(wide[i + 1]);
      if (IsLowSurrogate(low)) {
        c = Combine(c, low);
        ++i;
      }
    }
    if (!visit(c)) return false;
  }
  return true;
}

// Like ForEachWideCharacter, with U+FFFD for what is no scalar value.
template <typename Visit>
void ForEachScalarValue(std::wstring_view wide, Visit visit) {
  ForEachWideCharacter(wide, [&visit](char32_t c) {
    visit(IsScalarValue(c) ? c : kReplacement);
    return true;
  });
}

// The length of the UTF-8 sequence that `lead` starts, or 0 for a byte
// that starts none.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 0;
}

// Decodes the sequence at `utf8[i]` into `c`; its length, or 0 when no
// valid sequence starts there.
size_t DecodeUtf8(std::string_view utf8, size_t i, char32_t* c) {
  unsigned char lead = static_cast<unsigned char>(utf8[i]);
  size_t length = SequenceLength(lead);
  if (length == 0 || i + length > utf8.size()) return 0;
  if (length == 1) {
    *c = lead;
    return 1;
  }
  char32_t value = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(utf8[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || !IsScalarValue(value)) return 0;
  *c = value;
  return length;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring out;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = kReplacement;
    size_t length = DecodeUtf8(utf8, i, &c);
    AppendWide(length > 0 ? c : kReplacement, &out);
    i += length > 0 ? length : 1;
  }
  return out;
}

std::string Utf8FromWide(std::wstring_view wide) {
  std::string out;
  ForEachScalarValue(wide, [&out](char32_t c) { AppendUtf8(c, &out); });
  return out;
}

bool WideToUtf8(std::wstring_view wide, std::string* utf8) {
  utf8->clear();
  bool valid = ForEachWideCharacter(wide, [utf8](char32_t c) {
    if (!IsScalarValue(c)) return false;
    AppendUtf8(c, utf8);
    return true;
  });
  if (!valid) utf8->clear();
  return valid;
}

std::vector<uint8_t> Utf16LeFromWide(std::wstring_view wide) {
  std::vector<uint8_t> out;
  auto push = [&out](char16_t unit) {
    for (uint8_t byte : LittleEndian16(unit)) out.push_back(byte);
  };
  ForEachScalarValue(wide, [&push](char32_t c) { ForEachUtf16Unit(c, push); });
  push(0);
  return out;
}

std::wstring WideFromUtf16Le(const uint8_t* data, size_t size) {
  auto unit = [data](size_t index) {
    return static_cast<char32_t>(LoadLittleEndian16(data + 2 * index));
  };
  std::wstring out;
  size_t units = size / 2;
  for (size_t i = 0; i < units; ++i) {
    char32_t c = unit(i);
    if (c == 0) break;
    if (IsHighSurrogate(c) && i + 1 < units && IsLowSurrogate(unit(i + 1))) {
      c = Combine(c, unit(i + 1));
      ++i;
    }
    AppendWide(IsScalarValue(c) ? c : kReplacement, &out);
  }
  return out;
}

}  // namespace zorvamx::platform
