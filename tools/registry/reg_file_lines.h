// The lines of a .reg file as they are read, decoded to wide characters:
// UTF-16LE or UTF-16BE after their byte-order mark, else UTF-8 (a REGEDIT4
// file's lines that are not UTF-8 read as Windows-1252). A line ends at
// "\r\n", "\n" or a lone "\r". Lines come in pieces of at most kPieceUnits
// characters, so that only a piece is held, never the whole file, nor the
// whole of a long line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "registry/reg_file.h"

namespace zorvamx::tools {

// "line N: reason".
std::string LineError(int line, const std::string& reason);

// Windows-1252, the ANSI code page regedit writes REGEDIT4 files in on
// Western systems.
std::wstring WideFromWindows1252(std::string_view bytes);

class RegFileLines {
 public:
  static constexpr size_t kPieceUnits = 65536;

  explicit RegFileLines(const RegFileInput& input) : input_(input) {}

  // Reads the byte-order mark, if any, and chooses the encoding.
  bool Start(std::string* error);

  // A REGEDIT4 file without a mark may be in Windows-1252 where it is not
  // UTF-8.
  void AllowEightBit() { eightBit_ = !markedUtf8_ && encoding_ == Encoding::kUtf8; }

  // The next piece of a line as `*piece`, without the line end; `*ends`
  // tells whether the line ends after it. False at the end of the file or,
  // with `error` set, when it cannot be read or decoded.
  bool Next(std::wstring* piece, bool* ends, std::string* error);

  // The line of the last piece, from 1.
  int number() const { return number_; }

 private:
  enum class Encoding { kUtf8, kUtf16Le, kUtf16Be };

  bool Fill(std::string* error);
  bool Starts(std::initializer_list<uint8_t> mark) const;
  bool NextByte(uint8_t* byte, std::string* error);
  bool NextUnit(uint32_t* unit, std::string* error);
  bool Decode(std::wstring* piece, bool ends, std::string* error);

  const RegFileInput& input_;
  uint8_t buffer_[65536];
  size_t at_ = 0, size_ = 0;
  Encoding encoding_ = Encoding::kUtf8;
  bool markedUtf8_ = false, eightBit_ = false;
  bool skipNewline_ = false, ended_ = false, lineEnded_ = true;
  int number_ = 0;
  std::string raw_;       // UTF-8 or 8-bit: bytes not yet decoded
  std::u16string units_;  // UTF-16: code units not yet decoded
};

}  // namespace zorvamx::tools
