// A view that records every call with its thread, keeps the state the calls
// add up to, and checks that calls arrive in whole groups.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZORVAMXAPOGUILibrary.h"
#include "support/expected_view.h"

namespace zorvamx::testing {

std::string Describe(const ShownView& shown);

struct ViewCall {
  enum Kind { kValue, kEnabled, kSpeakerSupported, kSpeakerNotSupported } kind;
  int control = -1;
  double value = 0;
  std::thread::id thread;
};

class RecordingView : public ZORVAMXViewBase {
 public:
  void SetControlEnabled(int control, bool enabled) override;
  void SetControlValue(int control, double value) override;
  void OnSpeakerModeSupported() override;
  void OnSpeakerModeNotSupported() override;

  std::vector<ViewCall> calls() const;
  size_t callCount() const;
  ShownView state() const;
  // Waits up to `timeout` until the state satisfies `done` (the calls may
  // end inside a group).
  bool WaitFor(const std::function<bool(const ShownView&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits up to `timeout` until the view shows `expected` and the group that
  // brought it there has arrived whole.
  bool WaitForState(const ShownView& expected,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until no call has arrived for `quiet`.
  void WaitForQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(300)) const;

  // Empty when every call belongs to a whole group made on one thread (the
  // three values, then the speaker mode and the four enabled states, or those
  // last five alone), or else a description of the first fault and the calls
  // around it. A last group that is still arriving is waited for.
  std::string GroupFault() const;
  // The number of whole groups recorded.
  size_t GroupCount() const;
  // What the view showed as each whole group ended, in order.
  std::vector<ShownView> ShownAfterEachGroup() const;
  // Waits up to `timeout` until at least `count` whole groups are recorded.
  bool WaitForGroups(size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Called inside each view call, before it is recorded (to slow the view).
  // Set before the view is handed to a controller.
  void SetDelay(std::chrono::microseconds delay) { delay_ = delay; }
  // Called inside each view call before it is recorded, e.g. to hold the
  // calling thread. Set before the view is handed to a controller.
  void SetHook(std::function<void(const ViewCall&)> hook) { hook_ = std::move(hook); }

 private:
  void Record(ViewCall call);
  static bool EndsInsideAGroup(const std::vector<ViewCall>& calls);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ViewCall> calls_;
  ShownView state_;
  int inCall_ = 0;
  bool overlapped_ = false;
  std::chrono::microseconds delay_{0};
  std::function<void(const ViewCall&)> hook_;
};

}  // namespace zorvamx::testing
