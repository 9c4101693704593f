// zorvamx_bench: measures the library against the operating system's own
// limits on this machine and prints every figure with its ratio.
//
//   zorvamx_bench [--quick] [latency|idle|lifecycle|burst|memory|tree|all]...
//
// --quick shortens every benchmark (for a smoke run); its figures are
// rougher. Benchmarks print; they never fail on a figure.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks.h"
#include "process_probe.h"

using namespace zorvamx::bench;

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      options.latency_samples = 200;
      options.idle_seconds = 2;
      options.lifecycle_samples = 50;
      options.burst_writes = 10001;
      options.burst_rounds = 1;
      options.memory_controllers = 20;
      options.memory_cycles = 1000;
    } else {
      names.push_back(argv[i]);
    }
  }
  if (names.empty() || (names.size() == 1 && names[0] == "all"))
    names = {"latency", "idle", "lifecycle", "burst", "memory"};
  std::printf("zorvamx_bench: %u hardware threads; process figures from %s\n",
              std::thread::hardware_concurrency(), ProbeSource());
  for (const std::string& name : names) {
    if (name == "latency") {
      RunLatency(options);
    } else if (name == "idle") {
      RunIdle(options);
    } else if (name == "lifecycle") {
      RunLifecycle(options);
    } else if (name == "burst") {
      RunBurst(options);
    } else if (name == "memory") {
      RunMemory(options);
    } else if (name == "tree") {
      RunTree(options);
    } else {
      std::fprintf(stderr, "zorvamx_bench: unknown benchmark '%s'\n", name.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
