#include "lifecycle_cases.h"

#include <thread>

#include "ZORVAMXAPOGUILibrary.h"

namespace zorvamx::bench {

namespace {
class NullView : public ZORVAMXViewBase {
 public:
  void SetControlEnabled(int, bool) override {}
  void SetControlValue(int, double) override {}
  void OnSpeakerModeSupported() override {}
  void OnSpeakerModeNotSupported() override {}
};
}  // namespace

void ControllerLifecycle(const wchar_t* endpoint_id) {
  NullView view;
  ZORVAMXGUIControllerInterface* controller = CreateZORVAMXGUIController(&view, endpoint_id);
  controller->Initialize();
  delete controller;
}

void FourBareThreads() {
  std::thread threads[4];
  for (std::thread& thread : threads) thread = std::thread([] {});
  for (std::thread& thread : threads) thread.join();
}

}  // namespace zorvamx::bench
