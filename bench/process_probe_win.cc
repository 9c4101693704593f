#include <windows.h>
// After windows.h.
#include <psapi.h>
#include <tlhelp32.h>

#include "process_probe.h"

namespace zorvamx::bench {

namespace {
double Seconds(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  // Joins the two 32-bit halves: a high part of 1 and a low part of 0 are 4,294,967,296 ticks,
  // about 429.5 s.
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  return static_cast<double>(ticks.QuadPart) / 1e7;  // 100 ns units
}

PROCESS_MEMORY_COUNTERS_EX Memory() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(),
                       reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  return counters;
}
}  // namespace

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  return Seconds(kernel) + Seconds(user);
}

int64_t VoluntaryContextSwitches() { return -1; }

int64_t ResidentBytes() { return static_cast<int64_t>(Memory().WorkingSetSize); }

int64_t HeapInUseBytes() { return static_cast<int64_t>(Memory().PrivateUsage); }

int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is set.
  entry.dwSize = sizeof entry;
  int count = 0;
  DWORD self = GetCurrentProcessId();
  // The snapshot lists the threads of every process, hence the owner test.
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

const char* ProbeSource() { return "GetProcessTimes, GetProcessMemoryInfo, Toolhelp"; }

}  // namespace zorvamx::bench
