// A machine where the enhancement is installed keeps its settings below the
// vendor key. A test run clears that key around every test; it must leave
// what was there as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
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

// Every key below `path` with its values (names, types and bytes), by path.
using Snapshot =
    std::map<std::wstring, std::vector<std::tuple<std::wstring, uint32_t, std::vector<uint8_t>>>>;

Snapshot SnapshotOf(const std::wstring& path) {
  Snapshot snapshot;
  EXPECT_TRUE(platform::WalkKeyTree(
      path, [&](const std::wstring& key, const std::vector<platform::ListedValue>& values) {
        auto& listed = snapshot[key];
        for (const platform::ListedValue& value : values)
          listed.emplace_back(value.name, value.type, value.data);
      }));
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
  if (!installed) {
    EXPECT_TRUE(platform::DeleteKeyTree(kVendorKey));
  }
}

}  // namespace
}  // namespace zorvamx::testing
