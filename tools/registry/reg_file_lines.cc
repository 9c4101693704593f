#include "registry/reg_file_lines.h"

#include <algorithm>

#include "common/text_checks.h"
#include "platform/text_encoding.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

// How much of `bytes` ends at a character's end: a sequence cut short at
// the end is left out (invalid bytes are left for the check to find).
size_t CompleteUtf8(const std::string& bytes) {
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

}  // namespace

std::string LineError(int line, const std::string& reason) {
  return "line " + std::to_string(line) + ": " + reason;
}

// The code page's five unassigned bytes stay the C1 controls of the same
// number, as Windows converts them.
std::wstring WideFromWindows1252(std::string_view bytes) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::wstring text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    text.push_back(static_cast<wchar_t>(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b));
  }
  return text;
}

bool RegFileLines::Start(std::string* error) {
  // Enough bytes for the longest mark, however the input is cut.
  while (size_ < 3) {
    long got = input_(buffer_ + size_, sizeof buffer_ - size_, error);
    if (got < 0) return false;
    if (got == 0) break;
    size_ += static_cast<size_t>(got);
  }
  if (Starts({0xFF, 0xFE})) {
    encoding_ = Encoding::kUtf16Le;
    at_ = 2;
  } else if (Starts({0xFE, 0xFF})) {
    encoding_ = Encoding::kUtf16Be;
    at_ = 2;
  } else if (Starts({0xEF, 0xBB, 0xBF})) {
    at_ = 3;
    markedUtf8_ = true;
  }
  return true;
}

bool RegFileLines::Next(std::wstring* piece, bool* ends, std::string* error) {
  error->clear();
  piece->clear();
  if (ended_) return false;
  if (lineEnded_) ++number_;
  const bool lineStart = lineEnded_;
  bool any = !raw_.empty() || !units_.empty();
  *ends = false;
  while (raw_.size() + units_.size() < kPieceUnits) {
    uint32_t unit = 0;
    if (!NextUnit(&unit, error)) {
      if (!error->empty()) return false;
      ended_ = true;
      // Nothing after the last line end.
      if (lineStart && !any && number_ > 1) return false;
      *ends = true;
      break;
    }
    if (skipNewline_ && unit == '\n') {
      skipNewline_ = false;
      continue;
    }
    skipNewline_ = false;
    any = true;
    if (unit == '\n' || unit == '\r') {
      skipNewline_ = unit == '\r';
      *ends = true;
      break;
    }
    if (encoding_ == Encoding::kUtf8) {
      raw_.push_back(static_cast<char>(unit));
    } else {
      units_.push_back(static_cast<char16_t>(unit));
    }
  }
  lineEnded_ = *ends;
  return Decode(piece, *ends, error);
}

bool RegFileLines::Fill(std::string* error) {
  if (at_ < size_) return true;
  at_ = 0;
  long got = input_(buffer_, sizeof buffer_, error);
  if (got < 0) return false;
  size_ = static_cast<size_t>(got);
  return true;
}

bool RegFileLines::Starts(std::initializer_list<uint8_t> mark) const {
  return size_ >= mark.size() && std::equal(mark.begin(), mark.end(), buffer_);
}

// False at the end (and with `error` set when reading failed).
bool RegFileLines::NextByte(uint8_t* byte, std::string* error) {
  if (!Fill(error) || size_ == 0) return false;
  *byte = buffer_[at_++];
  return true;
}

// The next byte, or for UTF-16 the next code unit.
bool RegFileLines::NextUnit(uint32_t* unit, std::string* error) {
  uint8_t first = 0;
  if (!NextByte(&first, error)) return false;
  if (encoding_ == Encoding::kUtf8) {
    *unit = first;
    return true;
  }
  uint8_t second = 0;
  if (!NextByte(&second, error)) {
    if (error->empty()) *error = "the file is UTF-16 but has an odd number of bytes";
    return false;
  }
  *unit = encoding_ == Encoding::kUtf16Le ? (uint32_t{second} << 8 | first)
                                          : (uint32_t{first} << 8 | second);
  return true;
}

// The units read so far as `*piece`; a character cut by the end of a
// piece that is not the line's last is kept for the next.
bool RegFileLines::Decode(std::wstring* piece, bool ends, std::string* error) {
  if (encoding_ == Encoding::kUtf8) {
    size_t keep = ends ? raw_.size() : CompleteUtf8(raw_);
    std::string_view text(raw_.data(), keep);
    bool decoded = true;
    if (FirstInvalidUtf8(text) == std::string_view::npos) {
      *piece = platform::WideFromUtf8(text);
    } else if (eightBit_) {
      *piece = WideFromWindows1252(text);
    } else {
      *error = LineError(number_,
                         "not valid UTF-8 (a .reg file is UTF-16LE or UTF-8; only a REGEDIT4 "
                         "file may be Windows-1252)");
      decoded = false;
    }
    raw_.erase(0, keep);
    return decoded;
  }
  size_t count = units_.size();
  if (!ends && count > 0 && units_[count - 1] >= 0xD800 && units_[count - 1] <= 0xDBFF) --count;
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = units_[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units_[i + 1] >= 0xDC00 &&
        units_[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units_[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      *error = LineError(number_, "a UTF-16 surrogate without its pair");
      return false;
    }
    piece->push_back(static_cast<wchar_t>(c));
  }
  units_.erase(0, count);
  return true;
}

}  // namespace zorvamx::tools
