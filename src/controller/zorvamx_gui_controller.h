// The object behind the factory: turns the cached settings and the endpoint's
// bypass state into view calls, and the host's commands into settings writes.
//
// Lifetime. The controller owns one monitor per watched key, and each monitor
// runs two worker threads. What those threads reach (the view pointer, the
// cached state, the observers, the gate that orders view calls) lives in a
// core shared between the controller and the threads; a monitor's own
// threads likewise share its state. delete first closes the gate, asks every
// monitor to stop, and, unless it runs inside a view call, waits at most
// 10 s for each thread; then it shuts the gate, so that a thread still inside
// the view past that bound calls it no more. The core, a monitor's state and
// each thread's code (on Windows, the module too) stay until the last thread
// has let go of them, so nothing a late thread touches is ever freed under
// it. What this asks of the host is in the public header.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

  // Why a key the controller should watch is not watched: the first of its
  // monitors' change-request errors (RegistryKeyMonitor), 0 when every key
  // is watched or before Initialize. Not part of the interface: for a host
  // built with the library's objects that says so (the panel).
  int ChangeRequestError() const;

 private:
  // One watched key: its monitor, and how Initialize reads the key once it
  // is watched.
  struct Watch {
    std::unique_ptr<zorvamx::monitor::RegistryKeyMonitor> monitor;
    void (*readFirst)(zorvamx::monitor::RegistryKeyMonitor& monitor,
                      ZORVAMXGUIControllerCore& core);
  };
  static std::vector<Watch> WatchesFor(const std::shared_ptr<ZORVAMXGUIControllerCore>& core,
                                       const std::wstring& endpointId);

  ZORVAMXViewBase* const view_;
  const std::wstring endpointId_;
  std::vector<Watch> watches_;
  // Absent until Initialize, and never made again.
  std::shared_ptr<ZORVAMXGUIControllerCore> core_;
};
