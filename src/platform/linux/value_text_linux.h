// Linux only: the text of a stand-in value file, one line "<TYPE> <DATA>"
// (the format is described at the top of value_text_linux.cc).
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

}  // namespace zorvamx::platform::standin
