#pragma once

namespace zorvamx::monitor {

// Seconds since the process first asked, plus 5 ms, in single precision.
// Shared by every monitor; safe to call first from any thread.
float ElapsedSeconds();

}  // namespace zorvamx::monitor
