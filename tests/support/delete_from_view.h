// A view call that deletes the controller, on the host's thread (inside
// Initialize) or on a worker, run through either of the DLL's faces: the
// delete waits for no thread (the deleting one may be one of them, or hold
// what they wait for), nothing reaches the view after the call that
// deleted, and the threads unwind through memory that is still there.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "support/controller_fixture.h"

namespace zorvamx::testing {

// A controller as one face hands it out: how the host initializes it and
// how it deletes it.
struct FaceController {
  std::function<void()> initialize;
  std::function<void()> destroy;
};

// Deletes the controller from inside the first view call it sees on the
// chosen thread, and tells how long the delete took and how many calls the
// view had then.
class DeleteFromView {
 public:
  using Clock = std::chrono::steady_clock;
  enum class On { kHostThread, kWorkerThread };

  DeleteFromView(std::function<void()> destroy, On on)
      : destroy_(std::move(destroy)), on_(on), host_(std::this_thread::get_id()) {}

  void Arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
  }
  // The hook. `calls` is the view's count before this call is recorded.
  void Pass(size_t calls) {
    bool onHost = std::this_thread::get_id() == host_;
    std::function<void()> destroy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!armed_ || !destroy_ || onHost != (on_ == On::kHostThread)) return;
      std::swap(destroy, destroy_);
      callsAtDelete_ = calls;
    }
    Clock::time_point start = Clock::now();
    destroy();
    std::lock_guard<std::mutex> lock(mutex_);
    took_ = Clock::now() - start;
    done_ = true;
    changed_.notify_all();
  }
  bool WaitUntilDone() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; });
  }
  // When the hook never fired: the test deletes, so nothing outlives it.
  void DeleteIfStillThere() {
    std::function<void()> destroy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::swap(destroy, destroy_);
    }
    if (destroy) destroy();
  }
  Clock::duration took() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return took_;
  }
  size_t callsAtDelete() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return callsAtDelete_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> destroy_;
  const On on_;
  const std::thread::id host_;
  bool armed_ = false;
  bool done_ = false;
  size_t callsAtDelete_ = 0;
  Clock::duration took_{};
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
