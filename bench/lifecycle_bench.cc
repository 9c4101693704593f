// Lifecycle: create, Initialize and delete a controller with both monitors,
// against starting and joining four bare threads; the two alternate.
#include <cstdio>

#include "benchmarks.h"
#include "goals.h"
#include "bench_support.h"
#include "lifecycle_cases.h"

namespace zorvamx::bench {

void RunLifecycle(const Options& options) {
  BenchRegistry registry;
  Samples controller, baseline;
  constexpr int kWarmUp = 20;
  for (int i = 0; i < options.lifecycleSamples + kWarmUp; ++i) {
    Clock::time_point start = Clock::now();
    FourBareThreads();
    Clock::time_point middle = Clock::now();
    ControllerLifecycle(BenchRegistry::EndpointId());
    Clock::time_point end = Clock::now();
    if (i < kWarmUp) continue;
    baseline.Add(Microseconds(middle - start));
    controller.Add(Microseconds(end - middle));
  }
  double p50 = controller.Percentile(50), max = controller.Max();
  double b50 = baseline.Percentile(50), bmax = baseline.Max();
  const double goal = PlatformGoals().lifecycleRatio;
  std::printf("lifecycle  %zu samples each; create+Initialize+delete vs start+join 4 threads\n",
              controller.size());
  std::printf("lifecycle  controller p50 %8.1f us  max %9.1f us\n", p50, max);
  std::printf("lifecycle  baseline   p50 %8.1f us  max %9.1f us\n", b50, bmax);
  // A wait on a time-out would show as a sample of a second or more.
  std::printf(
      "lifecycle  ratio      p50 %8.2f     max %9.2f     goal p50 <= %.3gx: %s; no "
      "wait on a time-out (max < 1 s): %s\n",
      Ratio(p50, b50), Ratio(max, bmax), goal, Verdict(Ratio(p50, b50) <= goal),
      Verdict(max < 1e6));
}

}  // namespace zorvamx::bench
