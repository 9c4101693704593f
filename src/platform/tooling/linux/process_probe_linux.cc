#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/tooling/process_probe.h"

namespace zorvamx::platform {

namespace {

rusage Usage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

// A "Name:   value" line of a status file (/proc/self/status by default).
int64_t StatusField(const char* name, const char* file = "/proc/self/status") {
  FILE* status = std::fopen(file, "r");
  if (status == nullptr) return -1;
  char line[256];
  int64_t value = -1;
  size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      long long parsed = 0;
      if (std::sscanf(line + length + 1, "%lld", &parsed) == 1) value = parsed;
      break;
    }
  }
  std::fclose(status);
  return value;
}

}  // namespace

double ProcessCpuSeconds() {
  rusage usage = Usage();
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int64_t VoluntaryContextSwitches() { return Usage().ru_nvcsw; }

int64_t CallingThreadVoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

int64_t OtherThreadsVoluntarySwitches() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  const std::string self = std::to_string(gettid());
  int64_t sum = 0;
  while (const struct dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.' || self == entry->d_name) continue;
    std::string file = std::string("/proc/self/task/") + entry->d_name + "/status";
    int64_t switches = StatusField("voluntary_ctxt_switches", file.c_str());
    if (switches > 0) sum += switches;
  }
  closedir(tasks);
  return sum;
}

int64_t ResidentBytes() {
  int64_t kib = StatusField("VmRSS");
  return kib < 0 ? -1 : kib * 1024;
}

int64_t PeakResidentBytes() {
  int64_t kib = StatusField("VmHWM");
  return kib < 0 ? -1 : kib * 1024;
}

bool ResetPeakResident() {
  malloc_trim(0);
  // "5" resets the peak resident size (proc(5), clear_refs).
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (file == nullptr) return false;
  const bool written = std::fputs("5", file) >= 0;
  return std::fclose(file) == 0 && written;
}

int64_t HeapInUseBytes() {
  struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

int ThreadCount() { return static_cast<int>(StatusField("Threads")); }

const char* ProbeSource() { return "getrusage, /proc/self/status, mallinfo2"; }

}  // namespace zorvamx::platform
