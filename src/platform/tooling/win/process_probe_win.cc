#include <windows.h>
// After windows.h.
#include <psapi.h>
#include <tlhelp32.h>

#include "platform/tooling/process_probe.h"

namespace zorvamx::platform {

namespace {
double Seconds(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  return static_cast<double>(ticks.QuadPart) / 1e7;  // 100 ns units
}

PROCESS_MEMORY_COUNTERS Memory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}
}  // namespace

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  return Seconds(kernel) + Seconds(user);
}

int64_t VoluntaryContextSwitches() { return -1; }

int64_t OtherThreadsVoluntarySwitches() { return -1; }

int64_t CallingThreadVoluntarySwitches() { return -1; }

int64_t ResidentBytes() { return static_cast<int64_t>(Memory().WorkingSetSize); }

int64_t PeakResidentBytes() { return static_cast<int64_t>(Memory().PeakWorkingSetSize); }

bool ResetPeakResident() { return false; }

// Busy blocks of every heap of the process (the C runtime allocates from
// them); Wine reports no private commit, so it is counted block by block.
int64_t HeapInUseBytes() {
  HANDLE heaps[64];
  DWORD count = GetProcessHeaps(64, heaps);
  if (count > 64) count = 64;
  int64_t busy = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return busy;
}

int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

const char* ProbeSource() { return "GetProcessTimes, GetProcessMemoryInfo, Toolhelp"; }

}  // namespace zorvamx::platform
