// Where the render endpoint keeps its effect properties.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvamx::endpoint {

inline constexpr wchar_t kRenderEndpointsKeyPath[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
inline constexpr wchar_t kFxPropertiesSubkey[] = L"FxProperties";

// "<render key>\{endpoint GUID}\FxProperties", taking the identifier from its
// last "{" to the end as it stands; nothing when there is no "{" or it is the
// last character.
std::optional<std::wstring> BuildFxPropertiesKeyPath(std::wstring_view endpointId);

}  // namespace zorvamx::endpoint
