// What the header promises a host: its thread never waits for a worker's view
// call inside Initialize, a view call that outlasts delete's bound finds the
// controller's memory still there and makes no further call, and a view call
// may delete the controller, on a worker or inside Initialize.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "support/controller_fixture.h"
#include "support/delete_from_view_cases.h"

namespace zorvamx::testing {
namespace {

using namespace std::chrono_literals;
namespace keys = settings;

// A host's view that, like a Win32 window driven by SendMessage, runs every
// call made on another thread on the host's thread and blocks the caller
// until it has run there. The host's thread runs them only while it pumps,
// never while it is inside the controller. Calls end up in `shown`.
class SendingView : public ZORVAMXViewBase {
 public:
  explicit SendingView(RecordingView& shown) : shown_(shown), host_(std::this_thread::get_id()) {}

  void SetControlEnabled(int control, bool enabled) override {
    Send([this, control, enabled] { shown_.SetControlEnabled(control, enabled); });
  }
  void SetControlValue(int control, double value) override {
    Send([this, control, value] { shown_.SetControlValue(control, value); });
  }
  void OnSpeakerModeSupported() override {
    Send([this] { shown_.OnSpeakerModeSupported(); });
  }
  void OnSpeakerModeNotSupported() override {
    Send([this] { shown_.OnSpeakerModeNotSupported(); });
  }

  // The host's message loop: runs what was sent until none came for `quiet`.
  void Pump(std::chrono::milliseconds quiet) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (changed_.wait_for(lock, quiet, [this] { return !queue_.empty(); })) RunQueued(lock);
  }
  // A closing host stops sending: later calls run on their own thread, and
  // what is queued runs now, so that no worker waits for this thread while
  // it deletes the controller.
  void StopSending() {
    std::unique_lock<std::mutex> lock(mutex_);
    sending_ = false;
    RunQueued(lock);
  }
  // Calls whose sender gave up waiting for the host's thread.
  int gaveUp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gaveUp_;
  }

 private:
  struct Sent {
    std::function<void()> call;
    bool done = false;
  };

  void Send(std::function<void()> call) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::this_thread::get_id() == host_ || !sending_) {
      lock.unlock();
      call();
      return;
    }
    auto sent = std::make_shared<Sent>();
    sent->call = std::move(call);
    queue_.push_back(sent);
    changed_.notify_all();
    // A real host would wait for good; this one gives up, so that a broken
    // library shows as a count instead of a hang.
    if (!changed_.wait_for(lock, 10s, [&] { return sent->done; })) {
      ++gaveUp_;
      sent->call = nullptr;
    }
  }

  void RunQueued(std::unique_lock<std::mutex>& lock) {
    while (!queue_.empty()) {
      std::shared_ptr<Sent> sent = queue_.front();
      queue_.pop_front();
      std::function<void()> call = std::move(sent->call);
      lock.unlock();
      if (call) call();
      lock.lock();
      sent->done = true;
      changed_.notify_all();
    }
  }

  RecordingView& shown_;
  const std::thread::id host_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Sent>> queue_;
  bool sending_ = true;
  int gaveUp_ = 0;
};

// Another process changes a switch while Initialize is inside one of its own
// view calls, and the settings dispatcher has time to reach the view
// meanwhile. Initialize must still return without waiting for that worker,
// whose view call would wait for the host's thread; and the view must end
// up showing the change, also when it came after Initialize's last read.
struct DuringInitializeCase {
  const char* name;
  size_t hostCall;  // which of Initialize's view calls the change comes in
};

class InitializeWithSendingViewTest : public ControllerTest,
                                      public ::testing::WithParamInterface<DuringInitializeCase> {};

TEST_P(InitializeWithSendingViewTest, NeverWaitsForAWorkerAndShowsTheChange) {
  WriteBypass(1, 0);
  for (uint32_t round = 0; round < 4; ++round) {
    const bool threeD = round % 2 == 0;
    WriteSettings(1, threeD ? 0 : 1, 1);
    RecordingView shown;
    auto hostCalls = std::make_shared<std::atomic<size_t>>(0);
    shown.SetHook([hostCalls, threeD, at = GetParam().hostCall,
                   host = std::this_thread::get_id()](const ViewCall&) {
      if (std::this_thread::get_id() != host || ++*hostCalls != at) return;
      RunWriter({L"set", kSettingsKey, keys::k3dEnabledValue, threeD ? L"1" : L"0"});
      std::this_thread::sleep_for(200ms);  // room for the dispatcher to reach the view
    });
    SendingView view(shown);
    {
      ZORVAMXGUIController controller(&view, kEndpointId);
      controller.Initialize();
      const ShownView expected = ExpectedView({true, threeD, true, true, false});
      for (int i = 0; i < 100 && !(shown.state() == expected); ++i) view.Pump(100ms);
      view.StopSending();
      EXPECT_EQ(shown.state(), expected) << "round " << round << ": " << Describe(shown.state());
    }
    EXPECT_EQ(view.gaveUp(), 0) << "round " << round;
    EXPECT_EQ(shown.GroupFault(), "") << "round " << round;
  }
}

// Initialize's view calls: the two bypass reports (five calls each), then
// the refresh (eight).
INSTANTIATE_TEST_SUITE_P(Calls, InitializeWithSendingViewTest,
                         ::testing::Values(DuringInitializeCase{"FirstReport", 1},
                                           DuringInitializeCase{"LastCallOfTheRefresh", 18}),
                         [](const auto& info) { return std::string(info.param.name); });

using HostContractTest = ControllerTest;

// The settings dispatcher is held inside the view past the 10 s that delete
// waits for it. When the call returns, the controller's code it returns into
// is still there (AddressSanitizer would say otherwise), and no further view
// call comes.
TEST_F(HostContractTest, AViewCallThatOutlastsTheStopBoundFindsItsMemoryAndCallsNoMore) {
  WriteSettings(1, 1, 1);
  HoldViewCalls();
  CreateAndInitialize();
  ASSERT_TRUE(HoldTheSettingsDispatcherAfterWriting(keys::k3dEnabledValue, 0));
  const size_t calls = view_.callCount();  // the held call is recorded once it returns
  controller_.reset();
  hold_->Release();
  view_.WaitForQuiet();
  EXPECT_EQ(view_.callCount(), calls + 1);
}

// The settings dispatcher is held inside the view while delete runs, and is
// let go of halfway through the 10 s that delete waits for each thread:
// delete returns only once that call has, and no call follows.
TEST_F(HostContractTest, DeleteWaitsForAViewCallThatEndsWithinTheStopBound) {
  WriteSettings(1, 1, 1);
  HoldViewCalls();
  CreateAndInitialize();
  ASSERT_TRUE(HoldTheSettingsDispatcherAfterWriting(keys::k3dEnabledValue, 0));
  auto deleted = std::make_shared<std::atomic<bool>>(false);
  std::thread releaser([hold = hold_, deleted] {
    std::this_thread::sleep_for(5s);
    EXPECT_FALSE(deleted->load()) << "delete returned while a worker was inside a view call";
    hold->Release();
  });
  controller_.reset();
  deleted->store(true);
  const size_t calls = view_.callCount();
  releaser.join();
  view_.WaitForQuiet();
  EXPECT_EQ(view_.callCount(), calls);
}

// Through the GNU face: the controller as the header declares it.
TEST_P(DeleteFromViewTest, WaitsForNoThreadAndEndsTheCalls) {
  Run([this](const wchar_t* endpointId) -> FaceController {
    ZORVAMXGUIControllerInterface* controller = CreateZORVAMXGUIController(&view_, endpointId);
    return {[controller] { controller->Initialize(); }, [controller] { delete controller; }};
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteFromViewTest, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvamx::testing
