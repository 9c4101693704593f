/*
 * Turns the bytes of a .reg file into a list of entries, and builds such a file from keys and
 * values. Reading goes in stages: the bytes become wide text, the text becomes lines, and each key
 * or value line becomes one entry, with the current key carried from line to line. The writer
 * collects text in one string and encodes it only at the end, so a key has to be added before its
 * values. Both directions keep to the same quoting and hex rules, so written data reads back
 * unchanged.
 */
#include "registry/reg_file.h"

#include <cstdio>
#include <cwctype>
#include <string_view>

#include "common/text_checks.h"
#include "platform/hex_digit.h"
#include "platform/little_endian.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "registry/reg_command_line.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

constexpr wchar_t kHeader5[] = L"Windows Registry Editor Version 5.00";
constexpr wchar_t kHeader4[] = L"REGEDIT4";

std::string LineError(int line, const std::string& reason) {
  return "line " + std::to_string(line) + ": " + reason;
}

// UTF-16 units to wide characters; false at a lone surrogate, with the line
// it is on.
bool DecodeUtf16(const std::vector<uint8_t>& file, size_t start, bool bigEndian, std::wstring* text,
                 std::string* error) {
  int line = 1;
  // Callers pass a start of 2 only after checking that the file has two bytes, so the subtraction
  // cannot wrap.
  size_t count = (file.size() - start) / 2;
  if ((file.size() - start) % 2 != 0) {
    *error = "the file is UTF-16 but has an odd number of bytes";
    return false;
  }
  auto unit = [&](size_t i) -> uint32_t {
    const uint8_t* at = &file[start + 2 * i];
    return bigEndian ? (uint32_t{at[0]} << 8 | at[1]) : platform::LoadLittleEndian16(at);
  };
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = unit(i);
    // The bound on i + 1 comes first, since the file may end in a high surrogate; that one then
    // falls to the error branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      // Each half gives ten bits: D83D DD0A is 0x10000 + (0x3D << 10) + 0x10A = 0x1F50A. The
      // result goes into one wchar_t, which therefore has to be wider than 16 bits.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      *error = LineError(line, "a UTF-16 surrogate without its pair");
      return false;
    }
    if (c == L'\n') ++line;
    text->push_back(static_cast<wchar_t>(c));
  }
  return true;
}

// Windows-1252, the ANSI code page regedit writes REGEDIT4 files in on
// Western systems. Its five unassigned bytes stay the C1 controls of the same
// number, as Windows converts them.
std::wstring WideFromWindows1252(std::string_view bytes) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::wstring text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    // A plain char may be signed, so a byte from 0x80 up could be negative and index the table out
    // of range.
    auto b = static_cast<unsigned char>(c);
    text.push_back(static_cast<wchar_t>(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b));
  }
  return text;
}

// 8-bit text: UTF-8 when it is valid UTF-8, else Windows-1252.
std::wstring WideFromEightBit(std::string_view bytes) {
  return FirstInvalidUtf8(bytes) == std::string_view::npos ? platform::WideFromUtf8(bytes)
                                                           : WideFromWindows1252(bytes);
}

// Tries the encodings in a fixed order: a UTF-16 mark, then UTF-8, then Windows-1252 for REGEDIT4
// alone. The bytes 0xFF and 0xFE never occur in UTF-8, so a UTF-16 mark cannot be mistaken for
// UTF-8 text.
bool DecodeFile(const std::vector<uint8_t>& file, std::wstring* text, std::string* error) {
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) {
    return DecodeUtf16(file, 2, false, text, error);
  }
  if (file.size() >= 2 && file[0] == 0xFE && file[1] == 0xFF) {
    return DecodeUtf16(file, 2, true, text, error);
  }
  size_t start = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF ? 3 : 0;
  std::string_view utf8(reinterpret_cast<const char*>(file.data()) + start, file.size() - start);
  size_t bad = FirstInvalidUtf8(utf8);
  if (bad == std::string_view::npos) {
    *text = platform::WideFromUtf8(utf8);
    return true;
  }
  // A REGEDIT4 file is in the ANSI code page, not UTF-8.
  std::string_view header = utf8.substr(0, utf8.find_first_of("\r\n"));
  while (!header.empty() && (header.front() == ' ' || header.front() == '\t'))
    header.remove_prefix(1);
  while (!header.empty() && (header.back() == ' ' || header.back() == '\t'))
    header.remove_suffix(1);
  // A file with a UTF-8 mark has declared its encoding, so bad bytes in it are an error even below
  // a REGEDIT4 header.
  if (start == 0 && header == "REGEDIT4") {
    *text = WideFromWindows1252(utf8);
    return true;
  }
  int line = 1;
  // The comparison adds 1 for each line feed before the bad byte, which gives the line that the
  // byte is on.
  for (size_t i = 0; i < bad; ++i) line += utf8[i] == '\n';
  *error = LineError(line,
                     "not valid UTF-8 (a .reg file is UTF-16LE or UTF-8; only a REGEDIT4 "
                     "file may be Windows-1252)");
  return false;
}

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && std::iswspace(static_cast<wint_t>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::iswspace(static_cast<wint_t>(s.back()))) s.remove_suffix(1);
  return s;
}

// A quoted name or string starting at s[0] == '"'; moves `s` past it.
bool ReadQuoted(std::wstring_view& s, std::wstring* out, std::string* reason) {
  // Starts at 1 to step over the opening quote. `s` moves only on success, and `out` is appended
  // to, so callers pass an empty string.
  for (size_t i = 1; i < s.size(); ++i) {
    wchar_t c = s[i];
    if (c == L'"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (c == L'\\') {
      if (i + 1 < s.size() && (s[i + 1] == L'\\' || s[i + 1] == L'"')) {
        out->push_back(s[++i]);
        continue;
      }
      *reason = "a backslash in quotes must be doubled (\\\\) or come before a quote (\\\")";
      return false;
    }
    out->push_back(c);
  }
  *reason = "the closing quote is missing";
  return false;
}

// "01,ff, 0a" to bytes.
bool ReadHexBytes(std::wstring_view s, std::vector<uint8_t>* bytes, std::string* reason) {
  s = Trim(s);
  // No data at all is valid: "hex(0):" is a value of zero bytes.
  if (s.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t comma = s.find(L',', start);
    std::wstring_view item =
        Trim(s.substr(start, comma == std::wstring_view::npos ? comma : comma - start));
    // The length is checked before the digits are read, so an empty item, as after a trailing
    // comma in "01,", fails here instead of reading past its end.
    int high = item.size() == 2 ? platform::HexDigit(item[0]) : -1;
    int low = item.size() == 2 ? platform::HexDigit(item[1]) : -1;
    if (high < 0 || low < 0) {
      *reason = "hex data must be two-digit hexadecimal bytes separated by commas, not '" +
                platform::Utf8FromWide(item) + "'";
      return false;
    }
    bytes->push_back(static_cast<uint8_t>(high << 4 | low));
    if (comma == std::wstring_view::npos) return true;
    start = comma + 1;
  }
}

// REGEDIT4 keeps hex(1), hex(2) and hex(7) strings in 8 bits (UTF-8 here,
// else Windows-1252); the registry holds UTF-16LE.
void WidenEightBitStrings(std::vector<uint8_t>* bytes) {
  // `text` only looks into `bytes`, so the conversion must be complete before `bytes` is replaced.
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::vector<uint8_t> wide = platform::Utf16LeFromWide(WideFromEightBit(text));
  // The conversion adds a two-byte terminator of its own. For 25,41,25,00 it returns ten bytes,
  // and cutting two leaves the eight that stand for the four given.
  wide.resize(wide.size() - 2);  // no terminator beyond the data's own
  *bytes = std::move(wide);
}

// Expects data already trimmed, since "-" and the prefixes are matched from the first character.
// For a deletion, type and bytes keep their defaults.
bool ParseData(std::wstring_view data, bool regedit4, RegFileEntry* entry, std::string* reason) {
  if (data == L"-") {
    entry->kind = RegFileEntry::Kind::kDeleteValue;
    return true;
  }
  entry->kind = RegFileEntry::Kind::kSetValue;
  if (!data.empty() && data[0] == L'"') {
    std::wstring text;
    if (!ReadQuoted(data, &text, reason)) return false;
    // ReadQuoted has moved `data` past the closing quote, so this looks only at what is left.
    if (!Trim(data).empty()) {
      *reason = "unexpected text after the closing quote";
      return false;
    }
    entry->type = platform::kRegSz;
    // The terminator added by the conversion stays here, so "" is stored as two zero bytes, not as
    // empty data.
    entry->bytes = platform::Utf16LeFromWide(text);
    return true;
  }
  std::wstring lower;
  // Sixteen characters are enough for the prefix tests and spare lowering long hex data.
  for (wchar_t c : data.substr(0, std::min<size_t>(data.size(), 16))) {
    lower.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
  }
  if (lower.rfind(L"dword:", 0) == 0) {
    std::wstring_view digits = Trim(data.substr(6));
    uint32_t value = 0;
    bool valid = !digits.empty() && digits.size() <= 8;
    // A bad digit counts as 0 and the loop runs on; the value is used only if `valid` held
    // throughout. Eight digits fill the 32 bits exactly.
    for (wchar_t c : digits) {
      int digit = platform::HexDigit(c);
      valid = valid && digit >= 0;
      value = value << 4 | static_cast<uint32_t>(digit < 0 ? 0 : digit);
    }
    if (!valid) {
      *reason = "dword: takes one to eight hexadecimal digits";
      return false;
    }
    entry->type = platform::kRegDword;
    const std::array<uint8_t, 4> packed = platform::LittleEndian32(value);
    entry->bytes.assign(packed.begin(), packed.end());
    return true;
  }
  if (lower.rfind(L"hex:", 0) == 0) {
    entry->type = platform::kRegBinary;
    return ReadHexBytes(data.substr(4), &entry->bytes, reason);
  }
  if (lower.rfind(L"hex(", 0) == 0) {
    size_t close = data.find(L"):");
    uint32_t type = 0;
    // The digits start at index 4, after "hex(", so a bracket at 5 to 12 means one to eight of
    // them. In "hex(b):" it is at 5 and the type is 0xb, which is 11.
    bool valid = close != std::wstring_view::npos && close > 4 && close <= 12;
    for (size_t i = 4; valid && i < close; ++i) {
      int digit = platform::HexDigit(data[i]);
      valid = digit >= 0;
      type = type << 4 | static_cast<uint32_t>(valid ? digit : 0);
    }
    if (!valid) {
      *reason = "hex(TYPE): takes the type as one to eight hexadecimal digits";
      return false;
    }
    entry->type = type;
    if (!ReadHexBytes(data.substr(close + 2), &entry->bytes, reason)) return false;
    // Other types are not text, and below the version 5 header the bytes are already UTF-16LE, so
    // in both cases they are kept as written.
    bool eightBit =
        type == platform::kRegSz || type == platform::kRegExpandSz || type == platform::kRegMultiSz;
    if (regedit4 && eightBit) WidenEightBitStrings(&entry->bytes);
    return true;
  }
  *reason = "the data must be \"text\", dword:, hex:, hex(TYPE): or - (delete)";
  return false;
}

// The counterpart of ReadQuoted: it escapes exactly the two characters which that method
// unescapes.
std::wstring Escaped(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') out.push_back(L'\\');
    out.push_back(c);
  }
  return out;
}

bool HasLineBreak(const std::wstring& text) {
  return text.find_first_of(L"\r\n") != std::wstring::npos;
}

// REG_SZ data that a quoted string gives back byte for byte: UTF-16 with
// one NUL, at the end, and no line break.
bool QuotableString(const std::vector<uint8_t>& bytes, std::wstring* text) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
  if (bytes[bytes.size() - 1] != 0 || bytes[bytes.size() - 2] != 0) return false;
  *text = platform::WideFromUtf16Le(bytes.data(), bytes.size());
  // Converting back and comparing catches whatever the conversion does not preserve. Such data is
  // not lost: AddValue then writes it as hex.
  return platform::Utf16LeFromWide(*text) == bytes && !HasLineBreak(*text);
}

}  // namespace

bool ParseRegFile(const std::vector<uint8_t>& file, std::vector<RegFileEntry>* entries,
                  std::string* error) {
  entries->clear();
  std::wstring text;
  if (!DecodeFile(file, &text, error)) return false;
  // These are views into `text`, which must stay alive and unchanged until parsing ends.
  std::vector<std::wstring_view> lines;
  // The <= gives text without a final line feed its last line, and gives empty text one empty
  // line. At the end, start becomes size + 1 and stops the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  size_t index = 0;
  while (index < lines.size() && Trim(lines[index]).empty()) ++index;
  if (index == lines.size()) {
    *error = "the file is empty (expected \"Windows Registry Editor Version 5.00\")";
    return false;
  }
  std::wstring_view header = Trim(lines[index]);
  bool regedit4 = header == kHeader4;
  if (header != kHeader5 && !regedit4) {
    *error = LineError(static_cast<int>(index) + 1,
                       "expected \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\"");
    return false;
  }
  // Entries gather here and reach the caller only after the last line, so an error leaves the
  // caller's list empty.
  std::vector<RegFileEntry> result;
  bool inKey = false, keyDeleted = false;
  std::wstring keyPath;
  for (++index; index < lines.size(); ++index) {
    // Taken before continuation lines advance `index`, so an entry and its errors name the line
    // where the value starts.
    int lineNumber = static_cast<int>(index) + 1;
    std::wstring_view line = Trim(lines[index]);
    if (line.empty() || line[0] == L';') continue;
    std::string reason;
    if (line[0] == L'[') {
      // A lone "[" fails here too, so the line has at least two characters when size() - 2 is
      // computed below.
      if (line.back() != L']')
        return *error = LineError(lineNumber, "a key line must end in ']'"), false;
      std::wstring_view name = line.substr(1, line.size() - 2);
      RegFileEntry entry;
      entry.line = lineNumber;
      entry.kind = RegFileEntry::Kind::kCreateKey;
      if (!name.empty() && name[0] == L'-') {
        entry.kind = RegFileEntry::Kind::kDeleteKey;
        name.remove_prefix(1);
      }
      std::optional<std::wstring> path =
          ParseKeyName(platform::Utf8FromWide(std::wstring(name)), &reason);
      if (!path) return *error = LineError(lineNumber, reason), false;
      // An empty path stands for HKEY_LOCAL_MACHINE itself. It may be named as a key to hold
      // values, but not deleted.
      if (path->empty() && entry.kind == RegFileEntry::Kind::kDeleteKey) {
        return *error = LineError(lineNumber, "refusing to delete the root key itself"), false;
      }
      entry.keyPath = *path;
      keyPath = *path;
      inKey = true;
      keyDeleted = entry.kind == RegFileEntry::Kind::kDeleteKey;
      result.push_back(std::move(entry));
      continue;
    }
    // A value: "name"=data or @=data, hex data continued after a '\'.
    RegFileEntry entry;
    entry.line = lineNumber;
    entry.keyPath = keyPath;
    std::wstring_view rest = line;
    if (rest[0] == L'@') {
      rest.remove_prefix(1);
    } else if (rest[0] == L'"') {
      if (!ReadQuoted(rest, &entry.valueName, &reason)) {
        return *error = LineError(lineNumber, "value name: " + reason), false;
      }
      // An empty valueName already marks the default value, so "" would be indistinguishable from
      // @.
      if (entry.valueName.empty()) {
        return *error = LineError(lineNumber, "the default value is written @, not \"\""), false;
      }
    } else {
      return *error = LineError(lineNumber, "expected [KEY], \"name\"=data or @=data"), false;
    }
    rest = Trim(rest);
    if (rest.empty() || rest[0] != L'=') {
      return *error = LineError(lineNumber, "expected '=' after the value name"), false;
    }
    rest = Trim(rest.substr(1));
    std::wstring joined(rest);
    // Only hex data may continue on another line. A backslash at the end of any other data is left
    // for ParseData to judge.
    bool hex = joined.size() >= 3 && std::towlower(static_cast<wint_t>(joined[0])) == L'h' &&
               std::towlower(static_cast<wint_t>(joined[1])) == L'e' &&
               std::towlower(static_cast<wint_t>(joined[2])) == L'x';
    while (hex && !joined.empty() && joined.back() == L'\\') {
      joined.pop_back();
      // Advancing `index` here also keeps the outer loop from reading the continuation as a line
      // of its own. "hex:01,ff,\" followed by "  10" becomes "hex:01,ff,10".
      if (++index >= lines.size() || Trim(lines[index]).empty()) {
        return *error = LineError(lineNumber,
                                  "hex data is continued after '\\', but no data "
                                  "follows on the next line"),
               false;
      }
      joined += Trim(lines[index]);
    }
    if (!inKey) {
      return *error = LineError(lineNumber, "a value before any [KEY] line"), false;
    }
    if (keyDeleted) {
      return *error = LineError(lineNumber, "a value below a key that this file deletes"), false;
    }
    if (!ParseData(joined, regedit4, &entry, &reason)) {
      return *error = LineError(lineNumber, reason), false;
    }
    result.push_back(std::move(entry));
  }
  *entries = std::move(result);
  return true;
}

RegFileWriter::RegFileWriter() { text_ = std::wstring(kHeader5) + L"\r\n\r\n"; }

bool RegFileWriter::AddKey(const std::wstring& keyPath, std::string* error) {
  // Checked before text_ is touched, so a refused key leaves the file as it was.
  if (HasLineBreak(keyPath)) {
    *error = "the key name " + Printable(keyPath) + " holds a line break, which a .reg file cannot";
    return false;
  }
  // Keys are separated by an empty line; the file ends with one.
  if (text_.size() > std::char_traits<wchar_t>::length(kHeader5) + 4) text_ += L"\r\n";
  text_ += L"[HKEY_LOCAL_MACHINE";
  if (!keyPath.empty()) text_ += L"\\" + keyPath;
  text_ += L"]\r\n";
  return true;
}

// The value falls under the key added last; ParseRegFile refuses a value that comes before any
// key. Short forms are used only where they give back the same type and bytes, and everything else
// becomes hex.
bool RegFileWriter::AddValue(const std::wstring& name, uint32_t type,
                             const std::vector<uint8_t>& bytes, std::string* error) {
  if (HasLineBreak(name)) {
    *error =
        "the value name '" + Printable(name) + "' holds a line break, which a .reg file cannot";
    return false;
  }
  std::wstring line = name.empty() ? L"@=" : L"\"" + Escaped(name) + L"\"=";
  std::wstring text;
  if (type == platform::kRegSz && QuotableString(bytes, &text)) {
    text_ += line + L"\"" + Escaped(text) + L"\"\r\n";
    return true;
  }
  // A dword of any other length cannot be written as a number: the bytes 1, 2 become hex(4):01,02.
  if (type == platform::kRegDword && bytes.size() == 4) {
    wchar_t digits[16];
    std::swprintf(digits, 16, L"dword:%08x",
                  static_cast<unsigned>(platform::LoadLittleEndian32(bytes.data())));
    text_ += line + digits + L"\r\n";
    return true;
  }
  if (type == platform::kRegBinary) {
    line += L"hex:";
  } else {
    wchar_t tag[24];
    std::swprintf(tag, 24, L"hex(%x):", static_cast<unsigned>(type));
    line += tag;
  }
  // As regedit wraps: lines of at most 80 characters, continued after a '\'
  // with two spaces.
  for (size_t i = 0; i < bytes.size(); ++i) {
    bool last = i + 1 == bytes.size();
    // Leaves room for the backslash: two digits and a comma may reach column 79, and the backslash
    // makes 80. A long name is not cut; its data then starts on the next line.
    if (line.size() + (last ? 2 : 3) > 79) {
      text_ += line + L"\\\r\n";
      line = L"  ";
    }
    line.push_back(platform::kLowerHexDigits[bytes[i] >> 4]);
    line.push_back(platform::kLowerHexDigits[bytes[i] & 0xF]);
    // No comma follows the last byte, because ReadHexBytes would take it for the start of an empty
    // item.
    if (!last) line.push_back(L',');
  }
  text_ += line + L"\r\n";
  return true;
}

std::vector<uint8_t> RegFileWriter::Finish() {
  std::vector<uint8_t> file = {0xFF, 0xFE};
  // Works on a copy with the closing empty line added, so text_ itself does not change.
  std::vector<uint8_t> body = platform::Utf16LeFromWide(text_ + L"\r\n");
  file.insert(file.end(), body.begin(), body.end() - 2);  // no NUL at the end of a file
  return file;
}

}  // namespace zorvamx::tools
