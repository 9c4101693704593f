// The render endpoint the panel shows when none is named: the usual form of
// an endpoint identifier, with a fixed GUID of our own.
#pragma once

namespace zorvamx::panel {

inline constexpr char kSampleEndpointId[] =
    "{0.0.0.00000000}.{5f2e1c7a-3b9d-4e61-a8c4-0d7f2b9e6a13}";

}  // namespace zorvamx::panel
