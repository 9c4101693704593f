// Drives the README's host as written: scripts/check-docs saves the README's
// block as readme-host.cc and compiles this file with it on the include path.
// The view's four operations are defined here and record what the view
// shows; the window is opened, its main switch clicked, and the view must
// follow the registry. Exit code 0 when it did.
#include "readme-host.cc"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

std::mutex mutex;
std::condition_variable changed;
double mainSwitch = -1.0;  // as the view last showed it
int calls = 0;

void Record(int control, double value) {
  std::lock_guard<std::mutex> lock(mutex);
  ++calls;
  if (control == ZORVAMXControlMainSwitch) mainSwitch = value;
  changed.notify_all();
}

bool WaitForMainSwitch(double value) {
  std::unique_lock<std::mutex> lock(mutex);
  return changed.wait_for(lock, std::chrono::seconds(60), [value] { return mainSwitch == value; });
}

}  // namespace

void MyView::SetControlEnabled(int, bool) { Record(-1, 0.0); }
void MyView::SetControlValue(int control, double value) { Record(control, value); }
void MyView::OnSpeakerModeSupported() { Record(-1, 0.0); }
void MyView::OnSpeakerModeNotSupported() { Record(-1, 0.0); }

int main() {
  {
    SettingsWindow window(L"{0.0.0.00000000}.{5f2e1c7a-3b9d-4e61-a8c4-0d7f2b9e6a13}");
    if (!WaitForMainSwitch(1.0)) {
      std::printf("Initialize did not show the main switch on\n");
      return 1;
    }
    window.OnMainSwitchClicked();
    if (!WaitForMainSwitch(0.0)) {
      std::printf("the view did not follow the click\n");
      return 1;
    }
  }
  std::printf("the main switch went off and the view followed (%d view calls)\n", calls);
  return 0;
}
