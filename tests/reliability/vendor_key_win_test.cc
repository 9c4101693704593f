// A machine where the enhancement is installed keeps its settings below the
// vendor key. A test run clears that key around every test; it must leave
// what was there as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "platform/tooling/scratch_registry.h"
#include "settings/settings_key.h"
#include "support/registry_values.h"

namespace zorvamx::testing {
namespace {

using platform::KeyAccess;
using platform::RegistryKey;

const std::wstring kVendorKey = L"SOFTWARE\\Halvorn";

// Every value (type and bytes) and subkey below `path`, by path.
using Snapshot = std::map<std::wstring, std::pair<uint32_t, std::vector<uint8_t>>>;

void TakeSnapshot(const std::wstring& path, Snapshot& snapshot) {
  snapshot[path + L"\\"] = {0, {}};  // the key itself
  RegistryKey key = RegistryKey::Open(path, KeyAccess::kRead);
  for (const std::wstring& name : platform::ListValueNames(path)) {
    std::vector<uint8_t> data(64 * 1024);
    uint32_t type = 0, size = static_cast<uint32_t>(data.size());
    ASSERT_TRUE(key.QueryValue(name, &type, data.data(), &size)) << "value " << name.size();
    data.resize(size);
    snapshot[path + L"\\" + name] = {type, data};
  }
  for (const std::wstring& name : platform::ListSubkeyNames(path))
    TakeSnapshot(path + L"\\" + name, snapshot);
}

Snapshot SnapshotOf(const std::wstring& path) {
  Snapshot snapshot;
  TakeSnapshot(path, snapshot);
  return snapshot;
}

TEST(VendorKeyTest, ATestRunLeavesAnExistingVendorKeyAsItWas) {
  // Where no enhancement is installed, one is made up; a real one is only
  // looked at.
  const bool installed = RegistryKey::Open(kVendorKey, KeyAccess::kRead).IsOpen();
  if (!installed) {
    WriteDword(settings::kSettingsKeyPath, settings::kEnabledValue, 0);
    WriteDword(settings::kSettingsKeyPath, settings::k3DSoundTargetValue, 5);
    WriteString(kVendorKey + L"\\Other\\Deeper", L"Kept", L"as it was");
  }
  const Snapshot before = SnapshotOf(kVendorKey);
  {
    platform::ScratchRegistry scratch;
    EXPECT_FALSE(RegistryKey::Open(kVendorKey, KeyAccess::kRead)) << "a test starts without it";
    WriteDword(settings::kSettingsKeyPath, settings::kEnabledValue, 1);
    { platform::ScratchRegistry nested; }
    EXPECT_FALSE(RegistryKey::Open(kVendorKey, KeyAccess::kRead)) << "put back too early";
    WriteDword(settings::kSettingsKeyPath, settings::kEnabledValue, 1);
  }
  EXPECT_TRUE(SnapshotOf(kVendorKey) == before);
  if (!installed) EXPECT_TRUE(platform::DeleteKeyTree(kVendorKey));
}

}  // namespace
}  // namespace zorvamx::testing
