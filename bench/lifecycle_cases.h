// The two things the lifecycle benchmark times, shared by its drivers.
#pragma once

namespace zorvamx::bench {

// Creates a controller with a view, initializes it (both monitors start:
// four threads) and deletes it.
void ControllerLifecycle(const wchar_t* endpointId);

// Starts four bare threads that end at once, and joins them.
void FourBareThreads();

}  // namespace zorvamx::bench
