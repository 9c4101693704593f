// A fresh registry area for each test case, and short-hands to arrange keys
// and values in it through the seam.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/change_signal.h"
#include "platform/tooling/process.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "platform/tooling/scratch_registry.h"
#include "support/registry_values.h"

namespace zorvamx::platform_test {

// The short-hands every area's tests use to write values (creating the key
// when missing) and to run the test writer.
using zorvamx::testing::WriteDword;
using zorvamx::testing::WriteRaw;
using zorvamx::testing::WriterExitCode;

// Bounds of waits: generous for what must happen, short for what must not.
constexpr uint32_t kSignalMs = 5000;
constexpr uint32_t kQuietMs = 300;

// REG_SZ data spelled out unit by unit, apart from the code under test.
inline std::vector<uint8_t> Utf16(std::u16string_view text, bool terminated = true) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

class ScratchTest : public ::testing::Test {
 protected:
  std::wstring Key(std::wstring_view relative) const {
    return scratch_.base() + L"\\" + std::wstring(relative);
  }

  static std::unique_ptr<platform::ChangeSignal> NewSignal() {
    std::unique_ptr<platform::ChangeSignal> signal = platform::ChangeSignal::Create();
    EXPECT_NE(signal, nullptr);
    return signal;
  }

  platform::ScratchRegistry scratch_;
};

}  // namespace zorvamx::platform_test
