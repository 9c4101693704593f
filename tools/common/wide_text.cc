/*
 * Converts text between UTF-8, wchar_t strings and UTF-16LE bytes by way of single code points.
 * The two decoders to wide text check their input and hand each code point to AppendWide; the two
 * encoders from wide text get theirs from ForEachCodePoint, which joins surrogate pairs. Malformed
 * input is not reported to the caller: a U+FFFD takes its place and decoding goes on.
 */
#include "common/wide_text.h"

namespace zorvamx::tools {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// wchar_t holds UTF-32 on some systems and UTF-16 on others.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

// Expects a code point of at most 0x10FFFF that is no lone surrogate; the decoders replace others
// first. With 16-bit wchar_t, U+1F600 becomes 0xF600 after the subtraction, and then the pair
// 0xD83D 0xDE00.
void AppendWide(char32_t c, std::wstring* out) {
  if (kWideIsUtf16 && c >= 0x10000) {
    c -= 0x10000;
    out->push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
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

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Code points of a wide string, pairing UTF-16 surrogates.
template <typename Visit>
void ForEachCodePoint(std::wstring_view wide, Visit visit) {
  // Where wchar_t has 32 bits no pairs are joined, so two surrogate halves there become two
  // U+FFFD.
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char32_t>(wide[i]);
    if (kWideIsUtf16 && c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      char32_t low = static_cast<char32_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        visit(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    visit(IsSurrogate(c) || c > 0x10FFFF ? kReplacement : c);
  }
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring out;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The number of continuation bytes the lead byte announces; -1 for a byte that cannot start a
    // sequence.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2
              : (lead >> 3) == 0x1E ? 3 : -1;
    // The last byte of the sequence must lie inside the text, which also keeps the loop below
    // within bounds.
    if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
      AppendWide(kReplacement, &out);  // stray or truncated sequence
      ++i;
      continue;
    }
    // Drops the length bits of the lead: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3 further
    // bytes.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Rejects a code point written longer than needed: C0 80 decodes to 0, below the 0x80 that a
    // two-byte sequence must reach.
    if (!valid || c < kSmallest[extra] || IsSurrogate(c) || c > 0x10FFFF) {
      AppendWide(kReplacement, &out);
      // Skips the lead byte alone, so that good text after it survives: E2 41 42 gives U+FFFD, A,
      // B.
      ++i;
      continue;
    }
    AppendWide(c, &out);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string Utf8FromWide(std::wstring_view wide) {
  std::string out;
  ForEachCodePoint(wide, [&out](char32_t c) { AppendUtf8(c, &out); });
  return out;
}

std::vector<uint8_t> Utf16LeFromWide(std::wstring_view wide) {
  std::vector<uint8_t> out;
  // Writes the low byte first, whatever the byte order of the machine.
  auto unit = [&out](char32_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  ForEachCodePoint(wide, [&unit](char32_t c) {
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  });
  unit(0);
  return out;
}

std::wstring WideFromUtf16Le(const uint8_t* data, size_t size) {
  std::wstring out;
  size_t units = size / 2;
  for (size_t i = 0; i < units; ++i) {
    char32_t c = data[2 * i] | (data[2 * i + 1] << 8);
    if (c == 0) break;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
      char32_t low = data[2 * i + 2] | (data[2 * i + 3] << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendWide(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), &out);
        ++i;
        continue;
      }
    }
    AppendWide(IsSurrogate(c) ? kReplacement : c, &out);
  }
  return out;
}

}  // namespace zorvamx::tools
