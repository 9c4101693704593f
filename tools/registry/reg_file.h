// The .reg file format of the Windows registry editor, as `reg export`
// writes and `reg import` reads it:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Halvorn\ZORVAAPO\Settings]
//   "ZorvaEnabled"=dword:00000001
//   @="the default value"
//   "Path"=hex(2):25,00,41,00,00,00
//   "Gone"=-
//
//   [-HKEY_LOCAL_MACHINE\SOFTWARE\Old]
//
// Written as UTF-16LE with a byte-order mark and CRLF line ends; read from
// UTF-16LE, UTF-16BE or UTF-8 (with or without a mark), with the header
// above as its first line or "REGEDIT4" (whose hex(1), hex(2) and hex(7)
// strings are 8-bit). A line of a REGEDIT4 file that is not UTF-8 is read as
// Windows-1252, the code page regedit writes it in on Western systems. Lines
// end in CRLF, LF or CR; ';' and '#' start comments; "" names the default
// value as @ does.
// Only this file's text is handled here; nothing touches the registry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "registry/reg_file_entries.h"

namespace zorvamx::tools {

// Where the parser takes the file from, a piece at a time: fills `buffer`
// with up to `size` bytes and returns how many, 0 at the end of the file, or
// -1 with `error` set when it cannot be read.
using RegFileInput = std::function<long(uint8_t* buffer, size_t size, std::string* error)>;

// Reads the file as it comes, a line at a time, so that what is held beside
// the entries is one line (and a line longer than any value could need is
// refused). False, with "line N: reason" in `error`, at the first thing that
// is not well-formed, or data of more than `maxValueBytes` (0: no limit);
// nothing is returned then.
bool ParseRegFile(const RegFileInput& input, size_t maxValueBytes, RegFileEntries* entries,
                  std::string* error);

// The same for a file in memory, with no limit on the data.
bool ParseRegFile(const std::vector<uint8_t>& file, RegFileEntries* entries, std::string* error);

// Builds a file key by key, in the order given.
class RegFileWriter {
 public:
  RegFileWriter();
  // False, with a reason, when the name cannot be written in the format (a
  // line break in it).
  bool AddKey(const std::wstring& keyPath, std::string* error);
  bool AddValue(const std::wstring& name, uint32_t type, const std::vector<uint8_t>& bytes,
                std::string* error);
  // The file: UTF-16LE with a byte-order mark.
  std::vector<uint8_t> Finish();

 private:
  std::wstring text_;
};

}  // namespace zorvamx::tools
