// The benchmarks of zorvamx_bench. Each prints its figures beside its
// baseline, measured in the same run, and the ratio; none asserts.
#pragma once

namespace zorvamx::bench {

struct Options {
  int latency_samples = 2000;
  int latency_spacing_ms = 5;  // between one write and the next, as a user's
  int count_changes = 50;      // per kind, in the traced counting run
  int idle_seconds = 10;
  int lifecycle_samples = 500;
  int burst_writes = 100001;  // odd: the last write turns the switch on
  int burst_rounds = 3;
  int memory_controllers = 100;
  int memory_cycles = 10000;
  int absent_values = 200000;
  int absent_samples = 100;
  int tree_depth = 3000;     // and a tenth of it
  int tree_runs = 3;         // at the full depth; three times as many at a tenth
  int scale_changes = 200;   // per N
  int scale_largest = 1000;  // the largest N
};

void RunLatency(const Options& options);
// Not a timing: the latency changes, marked for a tracer to count calls.
void RunLatencyCounts(const Options& options);
void RunIdle(const Options& options);
void RunLifecycle(const Options& options);
void RunBurst(const Options& options);
void RunMemory(const Options& options);
void RunAbsent(const Options& options);
void RunQueryTree(const Options& options);
// The cost of a change and of a delete as the controllers in the process
// grow from 1 to 1000.
void RunScale(const Options& options);
// The Linux stand-in's folder shapes (natively only).
void RunTree(const Options& options);

}  // namespace zorvamx::bench
