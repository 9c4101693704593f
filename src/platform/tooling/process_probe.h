// What the process has used so far, as the operating system counts it.
#pragma once

#include <cstdint>

namespace zorvamx::platform {

// User plus system CPU time of every thread, ended ones included.
double ProcessCpuSeconds();
// Voluntary context switches (a thread blocked and was woken again), or -1
// where the system does not count them (Windows).
int64_t VoluntaryContextSwitches();
// The same, summed over every thread of the process but the calling one
// (threads that have ended are not counted), or -1 where not counted.
int64_t OtherThreadsVoluntarySwitches();
// The calling thread's own voluntary context switches, or -1 where not
// counted.
int64_t CallingThreadVoluntarySwitches();
// Resident memory, and the most it has been since the process started.
int64_t ResidentBytes();
int64_t PeakResidentBytes();
// Gives the heap's free memory back to the system and starts the peak over
// from the resident memory then, so that a peak measured next is what was
// allocated meanwhile; false where the system cannot (Windows), and the peak
// is then the process's whole.
bool ResetPeakResident();
// Heap bytes in use (POSIX: the allocator's count; Windows: the busy blocks
// of the process's heaps).
int64_t HeapInUseBytes();
// Threads of the process, or -1 where not known.
int ThreadCount();
// Short name of what the figures above come from.
const char* ProbeSource();

}  // namespace zorvamx::platform
