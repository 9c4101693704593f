// The benchmarks of zorvamx_bench. Each prints its figures beside its
// baseline, measured in the same run, and the ratio; none asserts.
#pragma once

namespace zorvamx::bench {

struct Options {
  int latency_samples = 2000;
  int idle_seconds = 10;
  int lifecycle_samples = 500;
  int burst_writes = 100001;  // odd: the last write turns the switch on
  int burst_rounds = 3;
  int memory_controllers = 100;
  int memory_cycles = 10000;
};

void RunLatency(const Options& options);
void RunIdle(const Options& options);
void RunLifecycle(const Options& options);
void RunBurst(const Options& options);
void RunMemory(const Options& options);
void RunTree(const Options& options);

}  // namespace zorvamx::bench
