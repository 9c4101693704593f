// A view call that deletes the controller, on the host's thread (inside
// Initialize) or on a worker, run through either of the DLL's faces: the
// delete waits for no thread (the deleting one may be one of them, or hold
// what they wait for), nothing reaches the view after the call that
// deleted, and the threads unwind through memory that is still there.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "support/controller_fixture.h"
#include "support/delete_from_view.h"

namespace zorvamx::testing {

// A controller as one face hands it out: how the host initializes it and
// how it deletes it.
struct FaceController {
  std::function<void()> initialize;
  std::function<void()> destroy;
};

struct DeleteCase {
  const char* name;
  DeleteFromView::On on;
  bool endpoint;
  bool changeBypass;  // which key's change makes the worker call the view
};

inline const DeleteCase kDeleteCases[] = {
    {"InitializesRefresh", DeleteFromView::On::kHostThread, false, false},
    {"InitializesFirstBypassReport", DeleteFromView::On::kHostThread, true, false},
    {"SettingsDispatcher", DeleteFromView::On::kWorkerThread, true, false},
    {"EndpointDispatcher", DeleteFromView::On::kWorkerThread, true, true},
};

class DeleteFromViewTest : public ControllerTest, public ::testing::WithParamInterface<DeleteCase> {
 protected:
  // Generous: only a delete that waits for a thread that cannot end takes
  // this long.
  static constexpr std::chrono::seconds kNoWaitBound{5};

  // Runs the case on a controller that `create` makes on view_ through one
  // face, with the given endpoint.
  void Run(const std::function<FaceController(const wchar_t* endpointId)>& create) {
    const DeleteCase& c = GetParam();
    WriteSettings(1, 1, 1);
    WriteBypass(1, 0);
    FaceController controller = create(c.endpoint ? kEndpointId : nullptr);
    auto deleter = std::make_shared<DeleteFromView>(controller.destroy, c.on);
    view_.SetHook([deleter, view = &view_](const ViewCall&) { deleter->Pass(view->callCount()); });
    if (c.on == DeleteFromView::On::kHostThread) deleter->Arm();
    controller.initialize();
    if (c.on == DeleteFromView::On::kWorkerThread) {
      deleter->Arm();
      if (c.changeBypass)
        WriteDword(fxKey_, kRecordingValue, 1);
      else
        WriteDword(kSettingsKey, settings::k3dEnabledValue, 0);
    }
    bool done = deleter->WaitUntilDone();
    if (!done) deleter->DeleteIfStillThere();
    ASSERT_TRUE(done);
    EXPECT_LT(deleter->took(), kNoWaitBound)
        << std::chrono::duration_cast<std::chrono::milliseconds>(deleter->took()).count() << " ms";
    // Changes on both keys, which no thread may show any more.
    WriteDword(kSettingsKey, settings::kEnabledValue, 0);
    WriteDword(fxKey_, kSpeakerModeValue, 0);
    view_.WaitForQuiet();
    EXPECT_EQ(view_.callCount(), deleter->callsAtDelete() + 1);
  }
};

}  // namespace zorvamx::testing
