// The object behind the factory: turns the cached settings and the endpoint's
// bypass state into view calls, and the host's commands into settings writes.
// What the worker threads reach lives in a core they share; this object owns
// the monitors and the endpoint identifier.
#pragma once

#include <memory>
#include <string>

#include "ZORVAMXAPOGUILibrary.h"

class ZORVAMXGUIControllerCore;
namespace zorvamx::monitor {
class RegistryKeyMonitor;
}

class ZORVAMXGUIController : public ZORVAMXGUIControllerInterface {
 public:
  // Stores its arguments and nothing else: no registry access, no view call.
  ZORVAMXGUIController(ZORVAMXViewBase* view, const wchar_t* endpointId);
  // Waits at most 10 s for each worker thread, and for none when it runs
  // inside a view call; in both cases no view call follows.
  ~ZORVAMXGUIController() override;

  // ZORVAMXGUIControllerInterface
  void Initialize() override;
  void ToggleEnabled() override;
  void Toggle3dEnabled() override;
  void ToggleAutoVolumeEnabled() override;
  void RestoreDefaults() override;

 private:
  ZORVAMXViewBase* const view_;
  const std::wstring endpointId_;
  std::unique_ptr<zorvamx::monitor::RegistryKeyMonitor> settingsMonitor_;
  std::unique_ptr<zorvamx::monitor::RegistryKeyMonitor> endpointMonitor_;
  // Absent until Initialize, and never made again.
  std::shared_ptr<ZORVAMXGUIControllerCore> core_;
};
