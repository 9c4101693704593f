// zorvamx_bench: measures the library against the operating system's own
// limits on this machine and prints every figure with its ratio.
//
//   zorvamx_bench [--quick] [latency|idle|lifecycle|burst|memory|absent|
//                            query_tree|reg_file|all|scale|tree|import|latency-counts]...
//
// --quick shortens every benchmark (for a smoke run); its figures are
// rougher. Benchmarks print; they never fail on a figure. scale, tree and
// latency-counts are not part of "all": scale (up to 4000 threads), tree
// (the Linux stand-in's folder shapes) and import (zorvamx-reg's, against
// cp -r) run natively only in bench/run, and
// latency-counts only marks its changes for a tracer (bench/run runs it
// under strace or a Wine-server trace and counts the calls).
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks.h"
#include "platform/tooling/process_probe.h"

using namespace zorvamx::bench;

namespace {

struct Benchmark {
  const char* name;
  void (*run)(const Options&);
  bool inAll;  // run when none is named, or for "all"
};
constexpr Benchmark kBenchmarks[] = {
    {"latency", RunLatency, true},      {"idle", RunIdle, true},
    {"lifecycle", RunLifecycle, true},  {"burst", RunBurst, true},
    {"memory", RunMemory, true},        {"absent", RunAbsent, true},
    {"query_tree", RunQueryTree, true}, {"scale", RunScale, false},
    {"tree", RunTree, false},           {"latency-counts", RunLatencyCounts, false},
    {"reg_file", RunRegFile, true},     {"import", RunImport, false},
};

const Benchmark* Find(const std::string& name) {
  for (const Benchmark& benchmark : kBenchmarks)
    if (name == benchmark.name) return &benchmark;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      options.latencySamples = 200;
      options.idleSeconds = 2;
      options.lifecycleSamples = 50;
      options.burstWrites = 10001;
      options.burstRounds = 1;
      options.memoryControllers = 20;
      options.memoryCycles = 1000;
      options.countChanges = 20;
      options.absentSamples = 10;
      options.regFileMegabytes = 10;
      options.treeRuns = 1;
      options.scaleChanges = 50;
      options.scaleLargest = 100;
    } else {
      names.push_back(argv[i]);
    }
  }
  if (names.empty() || (names.size() == 1 && names[0] == "all")) {
    names.clear();
    for (const Benchmark& benchmark : kBenchmarks)
      if (benchmark.inAll) names.push_back(benchmark.name);
  }
  for (const std::string& name : names) {
    if (Find(name) == nullptr) {
      std::fprintf(stderr, "zorvamx_bench: unknown benchmark '%s'\n", name.c_str());
      return 2;
    }
  }
  std::printf("zorvamx_bench: %u hardware threads; process figures from %s\n",
              std::thread::hardware_concurrency(), zorvamx::platform::ProbeSource());
  for (const std::string& name : names) {
    Find(name)->run(options);
    std::fflush(stdout);
  }
  return 0;
}
