#include "settings/zorvamx_apo_property_observer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/tooling/process.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "platform/tooling/scratch_registry.h"
#include "settings/settings_key.h"
#include "support/registry_values.h"

namespace zorvamx::testing {
namespace {

using platform::KeyAccess;
using platform::RegistryKey;
namespace keys = settings;

const std::wstring kKey = keys::kSettingsKeyPath;

// One comparison covers all five getters, so a case also fails when a setting it did not touch
// moves. Brace initializers rely on the field order: swapping two switches would still compile.
struct Cache {
  bool enabled, threeD, autoVolume;
  int32_t target;
  bool monitoringDisabled;
  bool operator==(const Cache& o) const {
    return enabled == o.enabled && threeD == o.threeD && autoVolume == o.autoVolume &&
           target == o.target && monitoringDisabled == o.monitoringDisabled;
  }
};

// Lets a failed comparison print readable values: {true, false, true, -1, false} comes out as {101
// -1 0}.
std::ostream& operator<<(std::ostream& out, const Cache& c) {
  return out << "{" << c.enabled << c.threeD << c.autoVolume << " " << c.target << " "
             << c.monitoringDisabled << "}";
}

Cache CacheOf(const ZORVAMXAPOPropertyObserver& o) {
  return {o.enabled(), o.threeDEnabled(), o.autoVolumeEnabled(), o.threeDSoundTarget(),
          o.speakerModeMonitoringDisabled()};
}

// Records each report together with the cache as it stood during the call.
class RecordingReceiver : public ZORVAMXAPOPropertyChangeReceiver {
 public:
  struct Report {
    std::string what;
    uint32_t number;
    Cache cache;
  };
  // Not owned. It must be set before the first report, because Add reads the cache through it; the
  // tests that leave it null expect no report.
  ZORVAMXAPOPropertyObserver* observer = nullptr;
  std::vector<Report> reports;

  void OnEnabledChanged(uint32_t v) override { Add("Enabled", v); }
  void On3dEnabledChanged(uint32_t v) override { Add("3dEnabled", v); }
  void OnAutoVolumeEnabledChanged(uint32_t v) override { Add("AutoVolume", v); }
  // This callback carries no number, so 0 is recorded whatever the new target is; the target
  // itself is checked through the cache.
  void On3DSoundTargetChanged() override { Add("3DSoundTarget", 0); }
  void OnSpeakerModeMonitoringChanged() override { Add("SpeakerModeMonitoring", 0); }

 private:
  void Add(const std::string& what, uint32_t number) {
    reports.push_back({what, number, CacheOf(*observer)});
  }
};

class SettingsObserverTest : public ::testing::Test {
 protected:
  // The key must exist by now, through a written value or CreateKey. A failed ASSERT_TRUE leaves
  // only this helper, and the calling test runs on.
  void Reload(ZORVAMXAPOPropertyObserver& observer) {
    RegistryKey key = RegistryKey::Open(kKey, KeyAccess::kRead);
    ASSERT_TRUE(key);
    observer.OnRegistryValueChanged(key);
  }
  void ReloadQuietly(ZORVAMXAPOPropertyObserver& observer) {
    RegistryKey key = RegistryKey::Open(kKey, KeyAccess::kRead);
    ASSERT_TRUE(key);
    observer.ReloadQuietly(key);
  }

  platform::ScratchRegistry scratch_;
  RecordingReceiver receiver_;
};

TEST_F(SettingsObserverTest, AbsentKeyLeavesTheInitialCacheAndReportsNothing) {
  ZORVAMXAPOPropertyObserver observer(&receiver_);
  EXPECT_EQ(CacheOf(observer), (Cache{true, true, true, -1, false}));
  EXPECT_TRUE(receiver_.reports.empty());
}

// Construction reads nothing; the quiet reload reads the key without
// reporting.
TEST_F(SettingsObserverTest, QuietReloadReadsTheKeyWithoutReporting) {
  WriteDword(kKey, keys::kEnabledValue, 0);
  WriteDword(kKey, keys::k3DSoundTargetValue, 7);
  WriteDword(kKey, keys::kDisableSpeakerModeMonitoringValue, 1);
  ZORVAMXAPOPropertyObserver observer(&receiver_);
  EXPECT_EQ(CacheOf(observer), (Cache{true, true, true, -1, false}));
  ReloadQuietly(observer);
  EXPECT_EQ(CacheOf(observer), (Cache{false, true, true, 7, true}));
  EXPECT_TRUE(receiver_.reports.empty());
}

// One change between construction and a report, and what it must lead to.
struct ReloadCase {
  const char* name;
  // Plain function pointers, so the lambdas can capture nothing and work on the constant key path.
  // This step must leave the key in place, since the quiet reload opens it.
  void (*arrange)();  // before the quiet reload
  void (*change)();   // before the report
  std::vector<std::pair<std::string, uint32_t>> reports;
  Cache cache;
};

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) { return bytes; }

// Switches are compared as on or off: 0 to 256 is a change, 1 to 2 is not. 256 also has a zero low
// byte, so cutting it to eight bits would wrongly read as off. The ignored string shows that the
// cache is kept, not preset again: enabled stays false from the arranged 0.
const ReloadCase kReloadCases[] = {
    {"ZeroTo256IsOnAndPassesTheRawNumber",
     [] { WriteDword(kKey, keys::kEnabledValue, 0); },
     [] { WriteDword(kKey, keys::kEnabledValue, 256); },
     {{"Enabled", 256}},
     {true, true, true, -1, false}},
    {"OneToTwoIsNoChange",
     [] { WriteDword(kKey, keys::kEnabledValue, 1); },
     [] { WriteDword(kKey, keys::kEnabledValue, 2); },
     {},
     {true, true, true, -1, false}},
    {"StringValueIsIgnored",
     [] { WriteDword(kKey, keys::kEnabledValue, 0); },
     [] { WriteString(kKey, keys::kEnabledValue, L"1"); },
     {},
     {false, true, true, -1, false}},
    {"ZeroLengthDwordCountsAsThePreset",
     [] { WriteDword(kKey, keys::kEnabledValue, 0); },
     [] { WriteRaw(kKey, keys::kEnabledValue, platform::kRegDword, {}); },
     {{"Enabled", 1}},
     {true, true, true, -1, false}},
    {"ShortDwordReplacesOnlyTheLowBytesOfThePreset",
     [] { WriteDword(kKey, keys::k3DSoundTargetValue, 5); },
     [] {
       // The preset is -1, or 0xffffffff, and the two bytes 03 00 replace its low half, giving
       // 0xffff0003. Laid over the cached 5 instead, they would give 3.
       WriteRaw(kKey, keys::k3DSoundTargetValue, platform::kRegDword, Bytes({0x03, 0x00}));
     },
     {{"3DSoundTarget", 0}},
     {true, true, true, static_cast<int32_t>(0xffff0003u), false}},
    {"LongerThanFourBytesIsIgnored",
     [] { WriteDword(kKey, keys::k3dEnabledValue, 1); },
     [] {
       // If the first four bytes were used, the value would read as 0 and the case would see a
       // report and 3D switched off.
       WriteRaw(kKey, keys::k3dEnabledValue, platform::kRegDword, Bytes({0, 0, 0, 0, 0}));
     },
     {},
     {true, true, true, -1, false}},
    {"DeletedValueKeepsItsLastState",
     [] { WriteDword(kKey, keys::kAutoVolumeEnabledValue, 0); },
     [] { RemoveValue(kKey, keys::kAutoVolumeEnabledValue); },
     {},
     {true, true, false, -1, false}},
    {"SoundTargetChangeIsReportedOnce",
     [] { platform::CreateKey(kKey); },
     [] { WriteDword(kKey, keys::k3DSoundTargetValue, 3); },
     {{"3DSoundTarget", 0}},
     {true, true, true, 3, false}},
    {"SpeakerModeMonitoringSwitch",
     [] { platform::CreateKey(kKey); },
     [] { WriteDword(kKey, keys::kDisableSpeakerModeMonitoringValue, 1); },
     {{"SpeakerModeMonitoring", 0}},
     {true, true, true, -1, true}},
};

class SettingsReloadTest : public SettingsObserverTest,
                           public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(SettingsReloadTest, ReportsExactlyTheStateChanges) {
  const ReloadCase& c = GetParam();
  c.arrange();
  ZORVAMXAPOPropertyObserver observer(&receiver_);
  ReloadQuietly(observer);
  // Set only after the quiet reload, which must not report and so never needs it.
  receiver_.observer = &observer;
  c.change();
  Reload(observer);
  std::vector<std::pair<std::string, uint32_t>> reports;
  // The cache stored with each report is dropped here; the test of two changes checks it.
  for (const auto& r : receiver_.reports) reports.emplace_back(r.what, r.number);
  EXPECT_EQ(reports, c.reports);
  EXPECT_EQ(CacheOf(observer), c.cache);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsReloadTest, ::testing::ValuesIn(kReloadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every value changes at once: one report each, in the fixed order, each
// made after its own store and before the next value is read.
TEST_F(SettingsObserverTest, ChangesAreReportedInOrderEachAfterItsOwnStore) {
  platform::CreateKey(kKey);
  ZORVAMXAPOPropertyObserver observer(&receiver_);
  receiver_.observer = &observer;
  WriteDword(kKey, keys::kDisableSpeakerModeMonitoringValue, 1);
  WriteDword(kKey, keys::k3DSoundTargetValue, 2);
  WriteDword(kKey, keys::kAutoVolumeEnabledValue, 0);
  WriteDword(kKey, keys::k3dEnabledValue, 0);
  WriteDword(kKey, keys::kEnabledValue, 0);
  Reload(observer);
  const std::pair<std::string, Cache> expected[] = {
      {"Enabled", {false, true, true, -1, false}},
      {"3dEnabled", {false, false, true, -1, false}},
      {"AutoVolume", {false, false, false, -1, false}},
      {"3DSoundTarget", {false, false, false, 2, false}},
      {"SpeakerModeMonitoring", {false, false, false, 2, true}},
  };
  ASSERT_EQ(receiver_.reports.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(receiver_.reports[i].what, expected[i].first) << "report " << i;
    EXPECT_EQ(receiver_.reports[i].cache, expected[i].second) << "report " << i;
  }
}

TEST_F(SettingsObserverTest, WriteStoresOneOrZeroAndLeavesTheCache) {
  WriteDword(kKey, keys::kEnabledValue, 7);
  ZORVAMXAPOPropertyObserver observer(&receiver_);
  observer.WriteSettingDword(keys::kEnabledValue, false);
  EXPECT_EQ(ReadDword(kKey, keys::kEnabledValue), 0u);
  EXPECT_TRUE(observer.enabled());  // follows only when read back
  // This value does not exist yet, so the write has to add it. Only a missing key stops a write,
  // as the next test shows.
  observer.WriteSettingDword(keys::k3dEnabledValue, true);
  EXPECT_EQ(ReadDword(kKey, keys::k3dEnabledValue), 1u);
  EXPECT_TRUE(receiver_.reports.empty());
}

TEST_F(SettingsObserverTest, WriteNeverCreatesTheKey) {
  ZORVAMXAPOPropertyObserver observer(&receiver_);
  observer.WriteSettingDword(keys::kEnabledValue, true);
  EXPECT_FALSE(RegistryKey::Open(kKey, KeyAccess::kRead));
}

TEST_F(SettingsObserverTest, WriteWithoutWriteAccessDoesNothing) {
  WriteDword(kKey, keys::kEnabledValue, 1);
  bool supported = true;
  // The callback captures nothing, so the receiver comes in through the context pointer and the
  // outcome goes back as the returned bool. That result counts only if supported is still true,
  // hence the skip before the check.
  bool unchanged = platform::RunUnprivileged(
      [](void* receiver) {
        ZORVAMXAPOPropertyObserver observer(static_cast<RecordingReceiver*>(receiver));
        observer.WriteSettingDword(keys::kEnabledValue, false);
        return ReadDword(kKey, keys::kEnabledValue) == 1u;
      },
      &receiver_, &supported);
  if (!supported) GTEST_SKIP() << "this platform cannot drop write access in a test";
  EXPECT_TRUE(unchanged);
  // Reads once more from the test itself, so the result does not rest only on what the
  // unprivileged callback saw.
  EXPECT_EQ(ReadDword(kKey, keys::kEnabledValue), 1u);
}

}  // namespace
}  // namespace zorvamx::testing
