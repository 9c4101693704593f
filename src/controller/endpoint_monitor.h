// The monitor on the endpoint's effect-property key: made here, above both
// the monitor and the endpoint's key path, which know nothing of each other.
#pragma once

#include <memory>
#include <string_view>

#include "monitor/registry_key_monitor.h"

namespace zorvamx::controller {

// A monitor on the effect-property key of `endpointId` with the given
// interval, or null when the identifier yields no key path.
std::unique_ptr<monitor::RegistryKeyMonitor> CreateEndpointMonitor(std::wstring_view endpointId,
                                                                   float minimumInterval);

}  // namespace zorvamx::controller
