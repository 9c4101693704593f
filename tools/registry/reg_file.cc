#include "registry/reg_file.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string_view>

#include "common/text_checks.h"
#include "platform/hex_digit.h"
#include "platform/little_endian.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "registry/reg_checks.h"
#include "registry/reg_command_line.h"
#include "registry/reg_file_lines.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

constexpr wchar_t kHeader5[] = L"Windows Registry Editor Version 5.00";
constexpr wchar_t kHeader4[] = L"REGEDIT4";

// 8-bit text: UTF-8 when it is valid UTF-8, else Windows-1252.
std::wstring WideFromEightBit(std::string_view bytes) {
  return FirstInvalidUtf8(bytes) == std::string_view::npos ? platform::WideFromUtf8(bytes)
                                                           : WideFromWindows1252(bytes);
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

bool ParseData(std::wstring_view data, RegFileEntry* entry, std::string* reason) {
  if (data == L"-") {
    entry->kind = RegFileEntry::Kind::kDeleteValue;
    return true;
  }
  entry->kind = RegFileEntry::Kind::kSetValue;
  if (!data.empty() && data[0] == L'"') {
    std::wstring text;
    if (!ReadQuoted(data, &text, reason)) return false;
    if (!Trim(data).empty()) {
      *reason = "unexpected text after the closing quote";
      return false;
    }
    entry->type = platform::kRegSz;
    entry->bytes = platform::Utf16LeFromWide(text);
    return true;
  }
  std::wstring lower;
  for (wchar_t c : data.substr(0, std::min<size_t>(data.size(), 16))) {
    lower.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
  }
  if (lower.rfind(L"dword:", 0) == 0) {
    std::wstring_view digits = Trim(data.substr(6));
    uint32_t value = 0;
    bool valid = !digits.empty() && digits.size() <= 8;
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

// "hex:" or "hex(N):" at the start of `data`: the type, and `data` moved past
// it. False when `data` is not hex data; with `reason` set when it is, but
// the type is malformed.
bool ReadHexType(std::wstring_view* data, uint32_t* type, std::string* reason) {
  std::wstring lower;
  for (wchar_t c : data->substr(0, std::min<size_t>(data->size(), 4))) {
    lower.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
  }
  if (lower == L"hex:") {
    *type = platform::kRegBinary;
    data->remove_prefix(4);
    return true;
  }
  if (lower != L"hex(") return false;
  size_t close = data->find(L"):");
  *type = 0;
  bool valid = close != std::wstring_view::npos && close > 4 && close <= 12;
  for (size_t i = 4; valid && i < close; ++i) {
    int digit = platform::HexDigit((*data)[i]);
    valid = digit >= 0;
    *type = *type << 4 | static_cast<uint32_t>(valid ? digit : 0);
  }
  if (!valid) {
    *reason = "hex(TYPE): takes the type as one to eight hexadecimal digits";
    return true;
  }
  data->remove_prefix(close + 2);
  return true;
}

std::wstring_view TrimStart(std::wstring_view s) {
  while (!s.empty() && std::iswspace(static_cast<wint_t>(s.front()))) s.remove_prefix(1);
  return s;
}

class RegFileParser {
 public:
  RegFileParser(const RegFileInput& input, size_t maxValueBytes)
      : source_(input),
        maxValueBytes_(maxValueBytes),
        maxLineUnits_(maxValueBytes == 0 ? 0 : 2 * maxValueBytes + 65536) {}

  bool Parse(RegFileEntries* entries, std::string* error) {
    if (!source_.Start(error) || !ReadHeader(error)) return false;
    std::wstring piece;
    bool ends = true;
    while (source_.Next(&piece, &ends, error)) {
      if (!Take(piece, ends, error)) return false;
    }
    if (!error->empty()) return false;
    if (hex_) FinishHex();  // a '\' at the end of the file ends the value
    *entries = std::move(entries_);
    return true;
  }

 private:
  // What the rest of the line being read is.
  enum class Mode {
    kText,          // held until the line ends: a key, a value, a comment
    kHexContinued,  // after a '\': hex data, a comment or a blank line
    kHex,           // hex data, read piece by piece
    kSkipped,       // the rest of a comment
  };

  bool Fail(int line, const std::string& reason, std::string* error) {
    *error = LineError(line, reason);
    return false;
  }

  static std::string Header5() { return platform::Utf8FromWide(kHeader5); }

  // The first line, whole (a header is short).
  bool ReadLine(std::wstring* line, std::string* error) {
    line->clear();
    std::wstring piece;
    bool ends = false;
    while (!ends) {
      if (!source_.Next(&piece, &ends, error)) return false;
      if (line->size() > RegFileLines::kPieceUnits)
        return Fail(source_.number(), "too long", error);
      *line += piece;
    }
    return true;
  }

  bool ReadHeader(std::string* error) {
    std::wstring line;
    if (!ReadLine(&line, error)) {
      return error->empty() ? Fail(1, "the file is empty (expected \"" + Header5() + "\")", error)
                            : false;
    }
    std::wstring_view header = Trim(line);
    if (header.empty()) {
      while (ReadLine(&line, error)) {
        if (!Trim(line).empty()) {
          return Fail(
              1,
              "a blank line comes before the header (\"" + Header5() + "\" must be the first line)",
              error);
        }
      }
      if (error->empty()) *error = "the file is empty (expected \"" + Header5() + "\")";
      return false;
    }
    regedit4_ = header == kHeader4;
    if (regedit4_) source_.AllowEightBit();
    if (header == kHeader5 || regedit4_) return true;
    std::wstring upper;
    for (wchar_t c : header.substr(0, 7)) {
      upper.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))));
    }
    if (upper == L"REGEDIT") {
      return Fail(1,
                  "'" + Printable(std::wstring(header)) +
                      "' is not a header this tool takes (reg imports nothing from such a file, "
                      "which would hide a mistake); expected \"" +
                      Header5() + "\" or \"REGEDIT4\"",
                  error);
    }
    return Fail(1, "expected \"" + Header5() + "\" or \"REGEDIT4\"", error);
  }

  // One piece of the line being read.
  bool Take(const std::wstring& piece, bool ends, std::string* error) {
    if (lineStart_) {
      lineStart_ = false;
      line_.clear();
      mode_ = hex_ ? Mode::kHexContinued : Mode::kText;
    }
    bool taken = true;
    switch (mode_) {
      case Mode::kSkipped:
        break;
      case Mode::kText:
        line_ += piece;
        if (ends) {
          taken = ReadWholeLine(line_, error);
        } else {
          taken = TakeLongLine(error);
        }
        break;
      case Mode::kHexContinued:
        taken = StartContinuedHex(piece, ends, error);
        break;
      case Mode::kHex:
        taken = FeedHex(piece, ends, error);
        break;
    }
    lineStart_ = ends;
    return taken;
  }

  // A line longer than a piece: a comment is skipped, hex data is read as
  // it comes, anything else is held up to what the longest value needs.
  bool TakeLongLine(std::string* error) {
    std::wstring_view start = TrimStart(line_);
    if (!start.empty() && (start[0] == L';' || start[0] == L'#')) {
      mode_ = Mode::kSkipped;
      return true;
    }
    RegFileEntry entry;
    std::wstring_view rest;
    std::string reason;
    if (StartValue(line_, &entry, &rest, &reason) && ReadHexType(&rest, &entry.type, &reason) &&
        reason.empty()) {
      if (!CheckKey(error)) return false;
      return StartHex(std::move(entry), std::wstring(rest), /*ends=*/false, error);
    }
    if (maxLineUnits_ != 0 && line_.size() > maxLineUnits_) {
      return Fail(source_.number(),
                  "longer than any key or value line can be (" + std::to_string(maxLineUnits_) +
                      " characters)",
                  error);
    }
    return true;
  }

  // "name"= or @= at the start of `line`: the entry, with `rest` after the
  // '='. False, with `reason`, when the line is no value.
  bool StartValue(std::wstring_view line, RegFileEntry* entry, std::wstring_view* rest,
                  std::string* reason) {
    entry->line = source_.number();
    entry->kind = RegFileEntry::Kind::kSetValue;
    std::wstring_view text = TrimStart(line);
    if (!text.empty() && text[0] == L'@') {
      text.remove_prefix(1);
    } else if (!text.empty() && text[0] == L'"') {
      // "" names the default value too.
      if (!ReadQuoted(text, &entry->valueName, reason)) {
        *reason = "value name: " + *reason;
        return false;
      }
    } else {
      *reason = "expected [KEY], \"name\"=data or @=data";
      return false;
    }
    text = TrimStart(text);
    if (text.empty() || text[0] != L'=') {
      *reason = "expected '=' after the value name";
      return false;
    }
    *rest = TrimStart(text.substr(1));
    return true;
  }

  bool CheckKey(std::string* error) {
    if (!inKey_) return Fail(source_.number(), "a value before any [KEY] line", error);
    if (keyDeleted_) {
      return Fail(source_.number(), "a value below a key that this file deletes", error);
    }
    return true;
  }

  bool ReadWholeLine(const std::wstring& text, std::string* error) {
    const int number = source_.number();
    std::wstring_view line = Trim(text);
    if (line.empty() || line[0] == L';' || line[0] == L'#') return true;
    if (line[0] == L'[') return ReadKeyLine(line, number, error);
    RegFileEntry entry;
    std::wstring_view rest;
    std::string reason;
    if (!StartValue(line, &entry, &rest, &reason)) return Fail(number, reason, error);
    if (!CheckKey(error)) return false;
    if (ReadHexType(&rest, &entry.type, &reason)) {
      if (!reason.empty()) return Fail(number, reason, error);
      return StartHex(std::move(entry), std::wstring(rest), /*ends=*/true, error);
    }
    if (!ParseData(Trim(rest), &entry, &reason)) return Fail(number, reason, error);
    entries_.Add(entry);
    return true;
  }

  bool ReadKeyLine(std::wstring_view line, int number, std::string* error) {
    if (line.back() != L']') return Fail(number, "a key line must end in ']'", error);
    std::wstring_view name = line.substr(1, line.size() - 2);
    RegFileEntry entry;
    entry.line = number;
    entry.kind = RegFileEntry::Kind::kCreateKey;
    if (!name.empty() && name[0] == L'-') {
      entry.kind = RegFileEntry::Kind::kDeleteKey;
      name.remove_prefix(1);
    }
    // [KEY\] and [KEY\\] name KEY, as reg reads them.
    while (!name.empty() && name.back() == L'\\') name.remove_suffix(1);
    std::string reason;
    std::optional<std::wstring> path =
        ParseKeyName(platform::Utf8FromWide(std::wstring(name)), &reason);
    if (!path) return Fail(number, reason, error);
    if (path->empty() && entry.kind == RegFileEntry::Kind::kDeleteKey) {
      return Fail(number, "refusing to delete the root key itself", error);
    }
    entry.keyPath = std::move(*path);
    inKey_ = true;
    keyDeleted_ = entry.kind == RegFileEntry::Kind::kDeleteKey;
    entries_.Add(entry);
    return true;
  }

  bool StartHex(RegFileEntry entry, const std::wstring& rest, bool ends, std::string* error) {
    hexEntry_ = std::move(entry);
    hex_ = true;
    mode_ = Mode::kHex;
    return FeedHex(rest, ends, error);
  }

  // The first piece of a line after a '\': a blank line ends the data, a
  // comment is passed over, and what reg drops as malformed is refused.
  bool StartContinuedHex(const std::wstring& piece, bool ends, std::string* error) {
    const int number = source_.number();
    std::wstring_view start = TrimStart(piece);
    if (start.empty()) {
      if (ends) FinishHex();  // leading blanks of a longer line are no data either
      return true;
    }
    if (start[0] == L';' || start[0] == L'#') {
      mode_ = Mode::kSkipped;
      return true;
    }
    if (start[0] == L',') {
      return Fail(number, "a continued line of hex data starts with ','", error);
    }
    if (ends && Trim(start) == L"\\") {
      return Fail(number, "a line of hex data holds only '\\'", error);
    }
    mode_ = Mode::kHex;
    return FeedHex(std::wstring(start), ends, error);
  }

  // Hex data as it comes: the bytes up to the last comma seen are read at
  // once, the rest waits for the next piece or the line's end, where a '\'
  // carries the data on to the next line and a comma may end it.
  bool FeedHex(const std::wstring& piece, bool ends, std::string* error) {
    const int number = source_.number();
    hexText_ += piece;
    std::string reason;
    size_t comma = hexText_.rfind(L',');
    if (comma != std::wstring::npos) {
      std::wstring_view items(hexText_.data(), comma);
      if (Trim(items).empty()) items = std::wstring_view(hexText_.data(), comma + 1);
      if (!ReadHexBytes(items, &hexEntry_.bytes, &reason)) return Fail(number, reason, error);
      hexText_.erase(0, comma + 1);
    }
    std::wstring_view tail = Trim(hexText_);
    const bool continued = ends && !tail.empty() && tail.back() == L'\\';
    if (continued) tail = Trim(tail.substr(0, tail.size() - 1));
    // A byte is two digits: what waits is never long.
    if (tail.size() > 16 || (ends && !tail.empty())) {
      if (!ReadHexBytes(tail, &hexEntry_.bytes, &reason)) return Fail(number, reason, error);
      hexText_.clear();
    }
    if (maxValueBytes_ != 0 && hexEntry_.bytes.size() > maxValueBytes_) {
      return Fail(hexEntry_.line,
                  "the data of " + ValueLabel(hexEntry_.valueName) + " passes the " +
                      std::to_string(maxValueBytes_) + " bytes the registry stores at most",
                  error);
    }
    if (ends) {
      hexText_.clear();
      if (!continued) FinishHex();
    }
    return true;
  }

  void FinishHex() {
    const uint32_t type = hexEntry_.type;
    bool eightBit =
        type == platform::kRegSz || type == platform::kRegExpandSz || type == platform::kRegMultiSz;
    if (regedit4_ && eightBit) WidenEightBitStrings(&hexEntry_.bytes);
    entries_.Add(hexEntry_);
    hexEntry_ = RegFileEntry();
    hex_ = false;
  }

  RegFileLines source_;
  const size_t maxValueBytes_;  // 0: no limit
  const size_t maxLineUnits_;   // 0: no limit
  bool regedit4_ = false;
  bool inKey_ = false, keyDeleted_ = false;
  bool lineStart_ = true;
  Mode mode_ = Mode::kText;
  std::wstring line_;  // kText: the line so far
  bool hex_ = false;   // hexEntry_ is being read
  RegFileEntry hexEntry_;
  std::wstring hexText_;  // hex data after the last comma read
  RegFileEntries entries_;
};

}  // namespace

bool ParseRegFile(const RegFileInput& input, size_t maxValueBytes, RegFileEntries* entries,
                  std::string* error) {
  entries->Clear();
  return RegFileParser(input, maxValueBytes).Parse(entries, error);
}

bool ParseRegFile(const std::vector<uint8_t>& file, RegFileEntries* entries, std::string* error) {
  size_t at = 0;
  RegFileInput pieces = [&](uint8_t* buffer, size_t size, std::string*) -> long {
    size_t count = std::min(size, file.size() - at);
    std::copy(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + count),
              buffer);
    at += count;
    return static_cast<long>(count);
  };
  return ParseRegFile(pieces, 0, entries, error);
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

bool RegFileWriter::AddValue(const std::wstring& name, uint32_t type,
                             const std::vector<uint8_t>& bytes, std::string* error) {
  if (HasLineBreak(name)) {
    *error =
        "the value name '" + Printable(name) + "' holds a line break, which a .reg file cannot";
    return false;
  }
  std::wstring line = name.empty() ? L"@=" : L"\"" + Escaped(name) + L"\"=";
  std::wstring text;
  // An empty REG_SZ is written "" as reg writes it, though it reads back
  // with its terminator.
  if (type == platform::kRegSz && (bytes.empty() || QuotableString(bytes, &text))) {
    text_ += line + L"\"" + Escaped(text) + L"\"\r\n";
    return true;
  }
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
    if (line.size() + (last ? 2 : 3) > 79) {
      text_ += line + L"\\\r\n";
      line = L"  ";
    }
    line.push_back(platform::kLowerHexDigits[bytes[i] >> 4]);
    line.push_back(platform::kLowerHexDigits[bytes[i] & 0xF]);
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
