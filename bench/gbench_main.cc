// zorvamx_gbench: the lifecycle and change-latency benchmarks under Google
// Benchmark (native builds), each with its baseline (the latency with both
// floors), and the ratios of their mean times at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench_support.h"
#include "benchmarks.h"
#include "goals.h"
#include "latency_rig.h"
#include "lifecycle_cases.h"

using namespace zorvamx::bench;

namespace {

BenchRegistry* registry = nullptr;

void BM_ControllerLifecycle(benchmark::State& state) {
  for (auto _ : state) ControllerLifecycle(BenchRegistry::EndpointId());
}
BENCHMARK(BM_ControllerLifecycle)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_FourBareThreads(benchmark::State& state) {
  for (auto _ : state) FourBareThreads();
}
BENCHMARK(BM_FourBareThreads)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One rig for the latency benchmarks, made on first use.
LatencyRig& Rig() {
  static LatencyRig* rig = new LatencyRig();
  return *rig;
}

template <std::optional<double> (LatencyRig::*measure)()>
void Latency(benchmark::State& state) {
  if (!Rig().ok()) {
    state.SkipWithError("could not set up the latency rig");
    return;
  }
  for (auto _ : state) {
    std::optional<double> us = (Rig().*measure)();
    if (!us) {
      state.SkipWithError("a change was not seen within 5 s");
      return;
    }
    state.SetIterationTime(*us / 1e6);
    // Outside the timed part: the writes are spaced as in zorvamx_bench, so
    // that none lands on the previous one's pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(Options().latencySpacingMs));
  }
}
BENCHMARK_TEMPLATE(Latency, &LatencyRig::ControllerOnce)
    ->Name("BM_ChangeLatency/controller")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Latency, &LatencyRig::FloorAOnce)
    ->Name("BM_ChangeLatency/floor_a")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Latency, &LatencyRig::FloorAFiveOnce)
    ->Name("BM_ChangeLatency/floor_a5")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Latency, &LatencyRig::FloorBOnce)
    ->Name("BM_ChangeLatency/floor_b")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Keeps each run's mean time, to print the ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        mean_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void PrintRatio(const char* what, const std::string& value, const std::string& baseline,
                  double goal) {
    auto a = mean_.find(value), b = mean_.find(baseline);
    if (a == mean_.end() || b == mean_.end()) return;
    double ratio = Ratio(a->second, b->second);
    std::printf("%-11s mean %.1f us vs %.1f us: ratio %.2f (goal <= %.3gx: %s)\n", what, a->second,
                b->second, ratio, goal, Verdict(ratio <= goal));
  }

 private:
  std::map<std::string, double> mean_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registry = new BenchRegistry();
  RatioReporter reporter;  // plain text: its output goes to logs and docs
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("lifecycle", "BM_ControllerLifecycle/real_time",
                      "BM_FourBareThreads/real_time", PlatformGoals().lifecycleRatio);
  reporter.PrintRatio("latency (a5)", "BM_ChangeLatency/controller/manual_time",
                      "BM_ChangeLatency/floor_a5/manual_time", PlatformGoals().latencyVsFloorAFive);
  benchmark::Shutdown();
  return 0;
}
