// The Linux stand-in's value files. Any text either fails to parse or
// parses to a value that is written back in a form read to the same value;
// any value, written, reads back exactly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/value_text_linux.h"
#include "platform/little_endian.h"

namespace standin = zorvamx::platform::standin;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckRoundTrip(uint32_t type, const uint8_t* data, size_t size) {
  std::string text = standin::FormatValue(type, data, size);
  Check(!text.empty() && text.back() == '\n');
  Check(text.find('\n') == text.size() - 1);
  standin::StoredValue back;
  Check(standin::ParseValue(text, &back));
  Check(back.type == type);
  Check(back.data.size() == size);
  for (size_t i = 0; i < size; ++i) Check(back.data[i] == data[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  standin::StoredValue value;
  if (standin::ParseValue(text, &value)) {
    Check(value.data.size() <= standin::kMaxValueBytes);
    CheckRoundTrip(value.type, value.data.data(), value.data.size());
  }
  // The same bytes as a value: a type number from the first four, the rest
  // as data.
  if (size >= 4) {
    uint32_t type = zorvamx::platform::LoadLittleEndian32(data);
    // Small type numbers are the interesting ones.
    if (data[3] & 0x80) type %= 16;
    CheckRoundTrip(type, data + 4, size - 4);
  }
  return 0;
}
