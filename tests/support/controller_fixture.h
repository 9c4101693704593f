// A controller on a fresh registry area with a recording view.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controller/zorvamx_gui_controller.h"
#include "endpoint/fx_properties_key.h"
#include "endpoint/property_key_value_name.h"
#include "platform/tooling/scratch_registry.h"
#include "settings/settings_key.h"
#include "support/call_hold.h"
#include "support/recording_view.h"
#include "support/registry_values.h"

namespace zorvamx::testing {

inline const std::wstring kSettingsKey = settings::kSettingsKeyPath;
inline const wchar_t kEndpointId[] = L"{0.0.0.00000000}.{12345678-aaaa-bbbb-cccc-0123456789ab}";

inline const std::wstring kSpeakerModeValue =
    endpoint::PropertyKeyValueName(endpoint::PKEY_ApoBypassOnSpeakerModeChange);
inline const std::wstring kRecordingValue =
    endpoint::PropertyKeyValueName(endpoint::PKEY_ApoBypassOnRecordingStream);

class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() {
    fxKey_ = *endpoint::BuildFxPropertiesKeyPath(kEndpointId);
    scratch_.Track(fxKey_.substr(0, fxKey_.rfind(L'\\')));
  }
  ~ControllerTest() override {
    hold_->Release();  // a thread held in the view returns before the view goes
    controller_.reset();
  }

  void Create(const wchar_t* endpointId = nullptr) {
    controller_ = std::make_unique<ZORVAMXGUIController>(&view_, endpointId);
  }
  void CreateAndInitialize(const wchar_t* endpointId = nullptr) {
    Create(endpointId);
    controller_->Initialize();
  }
  void WriteSettings(uint32_t enabled, uint32_t threeD, uint32_t autoVolume) {
    WriteDword(kSettingsKey, settings::kEnabledValue, enabled);
    WriteDword(kSettingsKey, settings::k3dEnabledValue, threeD);
    WriteDword(kSettingsKey, settings::kAutoVolumeEnabledValue, autoVolume);
  }
  void WriteBypass(uint32_t speakerMode, uint32_t recording) {
    WriteDword(fxKey_, kSpeakerModeValue, speakerMode);
    WriteDword(fxKey_, kRecordingValue, recording);
  }
  // Holds every view call in hold_ once it is armed.
  void HoldViewCalls() {
    view_.SetHook([hold = hold_](const ViewCall&) { hold->Pass(); });
  }
  // Arms the hold and writes a setting, which makes the settings dispatcher
  // call the view: true once it is held there.
  bool HoldTheSettingsDispatcherAfterWriting(const wchar_t* name, uint32_t value) {
    hold_->Arm();
    WriteDword(kSettingsKey, name, value);
    return hold_->WaitUntilHolding();
  }
  void ExpectViewReaches(const ShownView& expected) {
    EXPECT_TRUE(view_.WaitForState(expected))
        << "view shows " << Describe(view_.state()) << ", expected " << Describe(expected);
  }

  platform::ScratchRegistry scratch_;
  std::wstring fxKey_;
  const std::shared_ptr<CallHold> hold_ = std::make_shared<CallHold>();
  RecordingView view_;
  std::unique_ptr<ZORVAMXGUIController> controller_;
};

}  // namespace zorvamx::testing
