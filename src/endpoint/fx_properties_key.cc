#include "endpoint/fx_properties_key.h"

#include "monitor/registry_key_monitor.h"

namespace zorvamx::endpoint {

std::optional<std::wstring> BuildFxPropertiesKeyPath(std::wstring_view endpointId) {
  size_t brace = endpointId.rfind(L'{');
  if (brace == std::wstring_view::npos || brace + 1 == endpointId.size()) return std::nullopt;
  std::wstring path = kRenderEndpointsKeyPath;
  path += L'\\';
  path += endpointId.substr(brace);
  path += L'\\';
  path += kFxPropertiesSubkey;
  return path;
}

std::unique_ptr<monitor::RegistryKeyMonitor> CreateEndpointMonitor(
    std::wstring_view endpointId, float minimumInterval) {
  std::optional<std::wstring> path = BuildFxPropertiesKeyPath(endpointId);
  if (!path) return nullptr;
  auto monitor = std::make_unique<monitor::RegistryKeyMonitor>(std::move(*path));
  monitor->SetMinimumInterval(minimumInterval);
  return monitor;
}

}  // namespace zorvamx::endpoint
