/*
 * Joins the path of an endpoint's effect-property key without touching the registry.
 */
#include "endpoint/fx_properties_key.h"

namespace zorvamx::endpoint {

std::optional<std::wstring> BuildFxPropertiesKeyPath(std::wstring_view endpointId) {
  // For {0.0}.{ab} this finds the second brace, leaving {ab}.
  size_t brace = endpointId.rfind(L'{');
  if (brace == std::wstring_view::npos || brace + 1 == endpointId.size()) return std::nullopt;
  std::wstring path = kRenderEndpointsKeyPath;
  path += L'\\';
  path += endpointId.substr(brace);
  path += L'\\';
  path += kFxPropertiesSubkey;
  return path;
}

}  // namespace zorvamx::endpoint
