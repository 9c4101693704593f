#include "endpoint/apo_bypass_observers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "endpoint/fx_properties_key.h"
#include "endpoint/property_key_value_name.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "platform/tooling/scratch_registry.h"
#include "support/registry_values.h"

namespace zorvamx::testing {
namespace {

using namespace std::chrono_literals;
using platform::KeyAccess;
using platform::RegistryKey;

const wchar_t kEndpointId[] = L"{0.0.0.00000000}.{12345678-aaaa-bbbb-cccc-0123456789ab}";

// The observers alone, on a scratch registry, reading the endpoint's key.
class BypassObserverTest : public ::testing::Test {
 protected:
  // Cuts the path at its last backslash, so the key tracked is the parent of the one the observers
  // read.
  BypassObserverTest() : fxKey_(*endpoint::BuildFxPropertiesKeyPath(kEndpointId)) {
    scratch_.Track(fxKey_.substr(0, fxKey_.rfind(L'\\')));
  }

  platform::ScratchRegistry scratch_;
  const std::wstring fxKey_;
  const std::wstring speakerModeValue_ =
      endpoint::PropertyKeyValueName(endpoint::PKEY_ApoBypassOnSpeakerModeChange);
  const std::wstring recordingValue_ =
      endpoint::PropertyKeyValueName(endpoint::PKEY_ApoBypassOnRecordingStream);
};

// Keeps one list per observer, in order of arrival, so a report sent to the wrong callback shows.
// It takes no lock and suits calls from one thread only.
struct BypassReceiver : SpeakerModeChangeReceiver, RecordingStreamModeChangeReceiver {
  std::vector<bool> speaker, recording;
  void OnSpeakerModeChanged(bool bypassed) override { speaker.push_back(bypassed); }
  void OnRecordingStreamModeChanged(bool bypassed) override { recording.push_back(bypassed); }
};

// How each observer reads its value: 1 means running for the speaker mode and
// bypassed for the recording stream; what cannot be read counts as 0.
struct ValueCase {
  const char* name;
  void (*store)(const std::wstring& key, const std::wstring& value);
  bool speakerBypassed, recordingBypassed;
};

// Only a reading of exactly 1 flips either result: 2 gives the same pair as 0. In the last case
// the single byte 1 reads as 1, the absent upper bytes counting as zero.
const ValueCase kValueCases[] = {
    {"Absent", [](const std::wstring&, const std::wstring&) {}, true, false},
    {"Zero", [](const std::wstring& k, const std::wstring& v) { WriteDword(k, v, 0); }, true,
     false},
    {"One", [](const std::wstring& k, const std::wstring& v) { WriteDword(k, v, 1); }, false, true},
    {"Two", [](const std::wstring& k, const std::wstring& v) { WriteDword(k, v, 2); }, true, false},
    {"TooLongCountsAsZero",
     [](const std::wstring& k, const std::wstring& v) {
       WriteRaw(k, v, platform::kRegBinary, {1, 0, 0, 0, 0, 0});
     },
     true, false},
    {"OtherTypeIsTakenAsItStands",
     [](const std::wstring& k, const std::wstring& v) {
       WriteRaw(k, v, platform::kRegBinary, {1, 0, 0, 0});
     },
     false, true},
    {"ShortDataFillsTheLowBytes",
     [](const std::wstring& k, const std::wstring& v) { WriteRaw(k, v, platform::kRegDword, {1}); },
     false, true},
};

class BypassValueTest : public BypassObserverTest,
                        public ::testing::WithParamInterface<ValueCase> {};

TEST_P(BypassValueTest, EachObserverReportsItsOwnReading) {
  const ValueCase& c = GetParam();
  ASSERT_TRUE(platform::CreateKey(fxKey_));
  c.store(fxKey_, speakerModeValue_);
  c.store(fxKey_, recordingValue_);
  BypassReceiver receiver;
  ApoBypassOnSpeakerModeChangeObserver speaker(&receiver);
  ApoBypassOnRecordingStreamObserver recording(&receiver);
  RegistryKey key = RegistryKey::Open(fxKey_, KeyAccess::kRead);
  ASSERT_TRUE(key);
  speaker.OnRegistryValueChanged(key);
  recording.OnRegistryValueChanged(key);
  recording.OnRegistryValueChanged(key);  // reported again although unchanged
  EXPECT_EQ(receiver.speaker, std::vector<bool>{c.speakerBypassed});
  EXPECT_EQ(receiver.recording, std::vector<bool>(2, c.recordingBypassed));
}

INSTANTIATE_TEST_SUITE_P(Values, BypassValueTest, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every report reaches the receiver with the reading of its own moment,
// changed or not: the monitor reads once for each change, and the bypass
// state of each is the controller's to act on.
TEST_F(BypassObserverTest, EveryReportDeliversTheReadingOfItsMoment) {
  ASSERT_TRUE(platform::CreateKey(fxKey_));
  BypassReceiver receiver;
  ApoBypassOnSpeakerModeChangeObserver speaker(&receiver);
  ApoBypassOnRecordingStreamObserver recording(&receiver);
  RegistryKey key = RegistryKey::Open(fxKey_, KeyAccess::kRead);
  ASSERT_TRUE(key);
  const struct {
    uint32_t speakerValue, recordingValue;
  } steps[] = {
      {1, 0},  // the first reading
      {1, 0},  // the same again
      {0, 1},  // both changed
      {0, 0},  // the recording stream's only
      {0, 0},
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    WriteDword(fxKey_, speakerModeValue_, steps[i].speakerValue);
    WriteDword(fxKey_, recordingValue_, steps[i].recordingValue);
    speaker.OnRegistryValueChanged(key);
    recording.OnRegistryValueChanged(key);
    ASSERT_EQ(receiver.speaker.size(), i + 1) << "step " << i;
    ASSERT_EQ(receiver.recording.size(), i + 1) << "step " << i;
    EXPECT_EQ(receiver.speaker.back(), steps[i].speakerValue != 1) << "step " << i;
    EXPECT_EQ(receiver.recording.back(), steps[i].recordingValue == 1) << "step " << i;
  }
}

// The first report runs on the host's thread while the dispatcher may already
// report a newer reading: the newer one must reach the receiver last.
TEST_F(BypassObserverTest, OverlappingReportsDeliverTheLaterReadingLast) {
  WriteDword(fxKey_, recordingValue_, 0);
  struct HeldReceiver : RecordingStreamModeChangeReceiver {
    std::mutex mutex;
    std::condition_variable changed;
    bool firstInside = false, released = false;
    std::vector<bool> delivered;
    // The first call is held before it takes effect, as a preempted thread
    // would be.
    void OnRecordingStreamModeChanged(bool bypassed) override {
      std::unique_lock<std::mutex> lock(mutex);
      if (!firstInside) {
        firstInside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
      }
      delivered.push_back(bypassed);
    }
  } receiver;
  ApoBypassOnRecordingStreamObserver observer(&receiver);
  auto report = [&] {
    RegistryKey key = RegistryKey::Open(fxKey_, KeyAccess::kRead);
    observer.OnRegistryValueChanged(key);
  };
  std::thread first(report);
  {
    std::unique_lock<std::mutex> lock(receiver.mutex);
    ASSERT_TRUE(receiver.changed.wait_for(lock, 10s, [&] { return receiver.firstInside; }));
  }
  WriteDword(fxKey_, recordingValue_, 1);
  std::thread second(report);
  std::this_thread::sleep_for(100ms);  // room for a second report to overtake
  {
    std::lock_guard<std::mutex> lock(receiver.mutex);
    receiver.released = true;
  }
  receiver.changed.notify_all();
  first.join();
  second.join();
  EXPECT_EQ(receiver.delivered, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace zorvamx::testing
