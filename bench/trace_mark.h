// Marks in a system-call trace (strace) or a Wine-server trace
// (WINEDEBUG=+server), so that a counting run can tell where each change
// begins and where it is seen. Off unless enabled: a timing run pays one
// relaxed load per mark.
#pragma once

#include <atomic>
#include <string>

namespace zorvamx::bench {

inline std::atomic<bool> traceMarksEnabled{false};

// The text every mark carries, for the trace's parser to find.
inline constexpr char kTraceMarkPrefix[] = "zorvamx-mark:";

// One cheap call that fails and shows `label` in the trace: POSIX access()
// of a path that cannot exist, Windows OpenEventW of an event that does not.
void EmitTraceMark(const std::string& label);

inline void TraceMark(const std::string& label) {
  if (traceMarksEnabled.load(std::memory_order_relaxed)) EmitTraceMark(label);
}

}  // namespace zorvamx::bench
