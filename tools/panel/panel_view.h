// The panel's ZORVAMXViewBase. The library calls it on its worker threads
// as well as on the UI thread, so a call only stores the new state under a
// lock and wakes the UI thread, which draws from a snapshot. It never waits
// for the UI thread: that thread may be deleting the controller, which waits
// for the worker threads.
#pragma once

#include <mutex>

#include "ZORVAMXAPOGUILibrary.h"
#include "common/shown_view.h"
#include "panel/ui_wakeup.h"

namespace zorvamx::panel {

class PanelView final : public ZORVAMXViewBase {
 public:
  explicit PanelView(const UiWakeup& wakeup) : wakeup_(wakeup) {}

  void SetControlEnabled(int control, bool enabled) override;
  void SetControlValue(int control, double value) override;
  void OnSpeakerModeSupported() override;
  void OnSpeakerModeNotSupported() override;

  tools::ShownView Snapshot() const;

  // Back to "the library has not said"; only while no controller uses the
  // view.
  void Reset();

 private:
  template <typename Change>
  void Update(Change change);

  const UiWakeup& wakeup_;
  mutable std::mutex mutex_;
  tools::ShownView state_;
};

}  // namespace zorvamx::panel
