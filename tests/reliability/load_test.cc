// Hundreds of controllers created, initialized and deleted from a few
// threads while two other processes keep changing the settings key and the
// effect-property key.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/tooling/process.h"
#include "support/controller_fixture.h"

namespace zorvamx::testing {
namespace {

using namespace std::chrono_literals;
namespace keys = settings;

constexpr int kCreatorThreads = 4;
constexpr int kControllersPerThread = 70;
constexpr int kKeepEvery = 10;  // every tenth controller lives to the end

// One controller's view, and whether it was called after its delete
// returned.
struct Slot {
  RecordingView view;
  std::atomic<bool> deleted{false};
  std::atomic<int> lateCalls{0};
  std::unique_ptr<ZORVAMXGUIControllerInterface> controller;
};

std::unique_ptr<platform::ChildProcess> StartWriter(const std::vector<std::wstring>& arguments) {
  std::vector<std::wstring> argv{platform::SiblingExecutable(L"zorvamx_test_writer")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return platform::ChildProcess::Start(argv);
}

// The state the registry now holds, as a view should show it.
ShownView StateOfRegistry(const std::wstring& fxKey) {
  auto on = [](const std::wstring& key, const std::wstring& name, bool absent) {
    std::optional<uint32_t> value = ReadDword(key, name);
    return value ? *value != 0 : absent;
  };
  std::optional<uint32_t> speaker = ReadDword(fxKey, kSpeakerModeValue);
  std::optional<uint32_t> recording = ReadDword(fxKey, kRecordingValue);
  return ExpectedView({on(kSettingsKey, keys::kEnabledValue, true),
                       on(kSettingsKey, keys::k3dEnabledValue, true),
                       on(kSettingsKey, keys::kAutoVolumeEnabledValue, true),
                       speaker.value_or(0) == 1, recording.value_or(0) == 1});
}

class LoadTest : public ControllerTest {};

TEST_F(LoadTest, ManyControllersComeAndGoWhileBothKeysChange) {
  WriteSettings(1, 1, 1);
  WriteBypass(1, 0);
  std::unique_ptr<platform::ChildProcess> settingsWriter =
      StartWriter({L"flip", kSettingsKey, keys::kEnabledValue, L"1000", L"2"});
  std::unique_ptr<platform::ChildProcess> fxWriter =
      StartWriter({L"flip", fxKey_, kRecordingValue, L"1000", L"2"});
  ASSERT_NE(settingsWriter, nullptr);
  ASSERT_NE(fxWriter, nullptr);

  std::vector<std::unique_ptr<Slot>> slots;
  for (int i = 0; i < kCreatorThreads * kControllersPerThread; ++i)
    slots.push_back(std::make_unique<Slot>());
  std::vector<std::thread> creators;
  for (int t = 0; t < kCreatorThreads; ++t) {
    creators.emplace_back([&, t] {
      for (int i = 0; i < kControllersPerThread; ++i) {
        Slot& slot = *slots[t * kControllersPerThread + i];
        slot.view.SetHook([&slot](const ViewCall&) {
          if (slot.deleted.load()) slot.lateCalls.fetch_add(1);
        });
        slot.controller.reset(CreateZORVAMXGUIController(&slot.view, kEndpointId));
        slot.controller->Initialize();
        if (i % kKeepEvery == 0) continue;
        // Commands race the writers too; whatever wins, the registry holds it.
        if (i % 3 == 0) slot.controller->Toggle3dEnabled();
        slot.controller.reset();
        slot.deleted.store(true);
      }
    });
  }
  for (std::thread& creator : creators) creator.join();
  EXPECT_EQ(settingsWriter->WaitFor(120000), 0);
  EXPECT_EQ(fxWriter->WaitFor(120000), 0);

  // Every surviving view ends showing what the registry holds.
  const ShownView expected = StateOfRegistry(fxKey_);
  for (size_t i = 0; i < slots.size(); ++i) {
    Slot& slot = *slots[i];
    if (!slot.controller) continue;
    EXPECT_TRUE(slot.view.WaitForState(expected))
        << "controller " << i << " shows " << Describe(slot.view.state()) << ", expected "
        << Describe(expected);
    slot.controller.reset();
    slot.deleted.store(true);
  }
  std::this_thread::sleep_for(300ms);  // room for a late call to show
  for (size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(slots[i]->lateCalls.load(), 0) << "controller " << i << " called its view late";
    EXPECT_EQ(slots[i]->view.GroupFault(), "") << "controller " << i;
  }
}

}  // namespace
}  // namespace zorvamx::testing
