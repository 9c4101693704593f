#include "panel/panel_view.h"

namespace zorvamx::panel {

template <typename Change>
void PanelView::Update(Change change) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    change(state_);
  }
  // After the inner block, so the woken thread does not find the mutex still held by this one.
  wakeup_.Wake();
}

void PanelView::SetControlEnabled(int control, bool enabled) {
  if (control < 0 || control >= ZORVAMXControlCount) return;
  Update([&](tools::ShownView& state) { state.enabled[control] = enabled ? 1 : 0; });
}

void PanelView::SetControlValue(int control, double value) {
  if (control < 0 || control >= ZORVAMXSwitchCount) return;
  Update([&](tools::ShownView& state) { state.values[control] = tools::ShownValue(value); });
}

void PanelView::OnSpeakerModeSupported() {
  Update([](tools::ShownView& state) { state.speakerModeSupported = 1; });
}

void PanelView::OnSpeakerModeNotSupported() {
  Update([](tools::ShownView& state) { state.speakerModeSupported = 0; });
}

tools::ShownView PanelView::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

void PanelView::Reset() {
  Update([](tools::ShownView& state) { state = tools::ShownView(); });
}

}  // namespace zorvamx::panel
