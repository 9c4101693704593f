// Registry values as small text files, one per value (the format is
// described at the top of value_file_linux.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::platform::standin {

// The largest value data stored or read; larger values are refused.
constexpr size_t kMaxValueBytes = 1 << 20;

struct StoredValue {
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// The file text for a value, ending in a newline.
std::string FormatValue(uint32_t type, const uint8_t* data, size_t size);

// False when `text` is not a well-formed value.
bool ParseValue(std::string_view text, StoredValue* value);

// Reads the value file `file_name` in the folder `dir_fd`.
bool ReadValueFile(int dir_fd, const std::string& file_name, StoredValue* value);

// Writes `text` to a temporary file in the folder and renames it onto
// `file_name`, so that a reader sees either the old or the new value.
bool WriteValueFile(int dir_fd, const std::string& file_name, const std::string& text);

}  // namespace zorvamx::platform::standin
