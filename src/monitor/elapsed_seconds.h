#pragma once

#include <cstdint>

namespace zorvamx::monitor {

// Seconds since the process first asked, plus 5 ms, in single precision.
// Shared by every monitor; safe to call first from any thread.
float ElapsedSeconds();

#ifdef ZORVAMX_TEST_SEAMS
// In the tests' build only (see src/CMakeLists.txt). The clock reads
// `counter` in place of the performance counter (null: the real one again)
// and takes its origin anew at its next reading.
void SetCounterForTesting(int64_t (*counter)());
#endif

}  // namespace zorvamx::monitor
