// Where the render endpoint keeps its effect properties, and the monitor that
// watches them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvamx::monitor {
class RegistryKeyMonitor;
}

namespace zorvamx::endpoint {

inline constexpr wchar_t kRenderEndpointsKeyPath[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
inline constexpr wchar_t kFxPropertiesSubkey[] = L"FxProperties";

// "<render key>\{endpoint GUID}\FxProperties", taking the identifier from its
// last "{" to the end as it stands; nothing when there is no "{" or it is the
// last character.
std::optional<std::wstring> BuildFxPropertiesKeyPath(std::wstring_view endpointId);

// A monitor on the endpoint's effect-property key with the given interval, or
// null when the identifier yields no path.
std::unique_ptr<monitor::RegistryKeyMonitor> CreateEndpointMonitor(
    std::wstring_view endpointId, float minimumInterval);

}  // namespace zorvamx::endpoint
