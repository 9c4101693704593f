// The monitor on the endpoint's effect-property key.
#pragma once

#include <memory>
#include <string_view>

#include "monitor/registry_key_monitor.h"

namespace zorvamx::endpoint {

// A monitor on the effect-property key of `endpointId` with the given
// interval, or null when the identifier yields no key path.
std::unique_ptr<monitor::RegistryKeyMonitor> CreateEndpointMonitor(
    std::wstring_view endpointId, float minimumInterval);

}  // namespace zorvamx::endpoint
