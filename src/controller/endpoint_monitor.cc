/*
 * Builds the endpoint's key path and a monitor on it, leaving observers and Start to the caller.
 */
#include "controller/endpoint_monitor.h"

#include "endpoint/fx_properties_key.h"

namespace zorvamx::controller {

std::unique_ptr<monitor::RegistryKeyMonitor> CreateEndpointMonitor(std::wstring_view endpointId,
                                                                   float minimumInterval) {
  std::optional<std::wstring> path = endpoint::BuildFxPropertiesKeyPath(endpointId);
  // On null the controller goes on with its settings watch alone.
  if (!path) return nullptr;
  auto monitor = std::make_unique<monitor::RegistryKeyMonitor>(std::move(*path));
  monitor->SetMinimumInterval(minimumInterval);
  return monitor;
}

}  // namespace zorvamx::controller
