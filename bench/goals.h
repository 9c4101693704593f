// The p50 goals the benchmarks print their ratios against. They differ by
// platform: under Wine every kernel object is a round trip to the server,
// which the bare floors pay as well, natively they are system calls.
#pragma once

namespace zorvamx::bench {

struct Goals {
  // write -> view call vs write -> the value read by a bare watcher (floor (a))
  double latencyVsFloorA;
  // ... vs the bare two-thread path: re-arm, wake a second thread, read (floor (b))
  double latencyVsFloorB;
  double lifecycleRatio;  // create+Initialize+delete vs start+join 4 threads
};

const Goals& PlatformGoals();

}  // namespace zorvamx::bench
