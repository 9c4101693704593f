// The p50 goals the benchmarks print their ratios against. They differ by
// platform: under Wine every kernel object is a round trip to the server,
// which the bare floors pay as well, natively they are system calls.
#pragma once

namespace zorvamx::bench {

struct Goals {
  // write -> end of the view group vs write -> the five values of a settings
  // pass read by a bare watcher (floor (a5))
  double latencyVsFloorAFive;
  double lifecycleRatio;  // create+Initialize+delete vs start+join 4 threads
};

const Goals& PlatformGoals();

}  // namespace zorvamx::bench
