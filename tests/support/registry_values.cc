/*
 * Arranges registry values for tests, either directly in this process or by running a separate
 * writer program. The string writer encodes its text and hands it to the raw writer, and each
 * direct write opens the key anew, so no handle is kept between calls. Failed direct writes are
 * recorded as gtest expectations, while reading reports trouble only as an empty result.
 */
#include "support/registry_values.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/tooling/process.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "platform/text_encoding.h"

namespace zorvamx::testing {

using platform::KeyAccess;
using platform::RegistryKey;

namespace {

// RunWriter's failure text spells this limit out as 60 s, so change the two together.
constexpr uint32_t kWriterPatienceMs = 60000;

// EXPECT does not stop the test, so a key that failed to open is still returned and the caller's
// write is attempted on it.
RegistryKey OpenForWriting(const std::wstring& key) {
  EXPECT_TRUE(platform::CreateKey(key));
  RegistryKey opened = RegistryKey::Open(key, KeyAccess::kWrite);
  EXPECT_TRUE(opened.IsOpen());
  return opened;
}

std::unique_ptr<platform::ChildProcess> StartWriter(const std::vector<std::wstring>& arguments) {
  // The program path goes first, so the command word in `arguments` reaches the writer as argv[1].
  std::vector<std::wstring> argv{platform::SiblingExecutable(L"zorvamx_test_writer")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return platform::ChildProcess::Start(argv);
}

}  // namespace

void WriteDword(const std::wstring& key, const std::wstring& name, uint32_t value) {
  EXPECT_TRUE(OpenForWriting(key).SetDword(name, value));
}

void WriteRaw(const std::wstring& key, const std::wstring& name, uint32_t type,
              const std::vector<uint8_t>& data) {
  EXPECT_TRUE(
      OpenForWriting(key).SetValue(name, type, data.data(), static_cast<uint32_t>(data.size())));
}

void WriteString(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  WriteRaw(key, name, platform::kRegSz, platform::Utf16LeFromWide(text));
}

void RemoveValue(const std::wstring& key, const std::wstring& name) {
  EXPECT_TRUE(platform::DeleteValue(key, name));
}

std::optional<uint32_t> ReadDword(const std::wstring& key, const std::wstring& name) {
  RegistryKey opened = RegistryKey::Open(key, KeyAccess::kRead);
  if (!opened) return std::nullopt;
  uint32_t value = 0, type = 0, size = sizeof value;
  // A REG_DWORD with only 2 bytes of data fails the size check instead of being returned half
  // filled.
  if (!opened.QueryValue(name, &type, &value, &size) || type != platform::kRegDword ||
      size != sizeof value)
    return std::nullopt;
  return value;
}

int WriterExitCode(const std::vector<std::wstring>& arguments) {
  std::unique_ptr<platform::ChildProcess> child = StartWriter(arguments);
  return child == nullptr ? -1 : child->WaitFor(kWriterPatienceMs);
}

void RunWriter(const std::vector<std::wstring>& arguments) {
  std::unique_ptr<platform::ChildProcess> child = StartWriter(arguments);
  // A fatal assertion leaves only this function; the calling test carries on unless it checks for
  // fatal failures itself.
  ASSERT_NE(child, nullptr) << "the test writer did not start";
  EXPECT_EQ(child->WaitFor(kWriterPatienceMs), 0)
      << "the test writer failed (-1: it did not end within 60 s, or its exit code is -1)";
}

}  // namespace zorvamx::testing
