// A fresh registry area for each test case, and short-hands to arrange keys
// and values in it through the seam.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/registry_admin.h"
#include "platform/scratch_registry.h"

namespace zorvamx::platform_test {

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

  // Create the key when missing; fail the test on error.
  static void WriteDword(const std::wstring& key, std::wstring_view name, uint32_t value) {
    ASSERT_TRUE(platform::CreateKey(key));
    platform::RegistryKey opened = platform::RegistryKey::Open(key, platform::KeyAccess::kWrite);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened.SetDword(name, value));
  }
  static void WriteRaw(const std::wstring& key, std::wstring_view name, uint32_t type,
                       const std::vector<uint8_t>& data) {
    ASSERT_TRUE(platform::CreateKey(key));
    platform::RegistryKey opened = platform::RegistryKey::Open(key, platform::KeyAccess::kWrite);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened.SetValue(name, type, data.data(), static_cast<uint32_t>(data.size())));
  }

  static std::unique_ptr<platform::Event> NewEvent() {
    std::unique_ptr<platform::Event> event = platform::Event::Create(false);
    EXPECT_NE(event, nullptr);
    return event;
  }

  // Runs the test writer with `arguments`; its exit code, or -1.
  static int RunWriter(const std::vector<std::wstring>& arguments) {
    std::vector<std::wstring> argv{platform::SiblingExecutable(L"zorvamx_test_writer")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::unique_ptr<platform::ChildProcess> child = platform::ChildProcess::Start(argv);
    if (child == nullptr) return -1;
    return child->WaitFor(60000);
  }

  platform::ScratchRegistry scratch_;
};

}  // namespace zorvamx::platform_test
