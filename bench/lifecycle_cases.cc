/*
 * Runs one whole controller life, with a view that outlives the controller, and starts four empty
 * threads before joining any, so that their lives can overlap.
 */
#include "lifecycle_cases.h"

#include <thread>

#include "ZORVAMXAPOGUILibrary.h"
#include "bench_support.h"

namespace zorvamx::bench {

void ControllerLifecycle(const wchar_t* endpointId) {
  NullView view;
  ZORVAMXGUIControllerInterface* controller = CreateZORVAMXGUIController(&view, endpointId);
  controller->Initialize();
  delete controller;
}

void FourBareThreads() {
  std::thread threads[4];
  for (std::thread& thread : threads) thread = std::thread([] {});
  for (std::thread& thread : threads) thread.join();
}

}  // namespace zorvamx::bench
