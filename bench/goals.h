// The p50 goals the benchmarks print their ratios against. They differ by
// platform: under Wine every kernel object is a round trip to the server,
// which the bare baselines pay as well, natively they are system calls.
#pragma once

namespace zorvamx::bench {

struct Goals {
  double latency_ratio;    // write -> view call vs write -> bare watcher wake-up
  double lifecycle_ratio;  // create+Initialize+delete vs start+join 4 threads
};

const Goals& PlatformGoals();

}  // namespace zorvamx::bench
