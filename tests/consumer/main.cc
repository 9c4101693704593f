// The smallest host: a view that counts its calls, one controller created,
// initialized and deleted. Exit code 0 when the view was drawn in full.
#include <ZORVAMXAPOGUILibrary.h>

#include <atomic>
#include <cstdio>

namespace {

class CountingView : public ZORVAMXViewBase {
 public:
  void SetControlEnabled(int, bool) override { ++calls; }
  void SetControlValue(int, double) override { ++calls; }
  void OnSpeakerModeSupported() override { ++calls; }
  void OnSpeakerModeNotSupported() override { ++calls; }

  std::atomic<int> calls{0};
};

}  // namespace

int main() {
  CountingView view;
  ZORVAMXGUIControllerInterface* controller = CreateZORVAMXGUIController(&view, nullptr);
  controller->Initialize();
  delete controller;
  // Without an endpoint, Initialize draws once: three values, the speaker
  // mode and four enabled states.
  int calls = view.calls.load();
  std::printf("view calls: %d\n", calls);
  return calls == 8 ? 0 : 1;
}
