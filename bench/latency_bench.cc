// Change latency: a write of the settings key until the end of the group of
// view calls that shows it, against the floors (latency_floors.h) after the
// same write call: (a) a bare watcher on the system's change signal that
// reads the main switch, (a5) the same reading the five values of a
// settings pass, (b) a bare watcher that re-arms and wakes a second thread,
// which reads the main switch. They alternate, so all see the same machine, and the
// writes are spaced as a user's are: each lands on a settled machine, not
// on the previous change's pass. The seam-only thread is measured in a
// block of its own, against floor (a) again: while it waits, it shares the
// change queue with the controller's watchers, which a real host's process
// does not have.
#include <cstdio>
#include <string>
#include <thread>

#include "benchmarks.h"
#include "goals.h"
#include "latency_rig.h"
#include "platform/tooling/process_probe.h"
#include "trace_mark.h"

namespace zorvamx::bench {

namespace {

struct Kind {
  const char* name;
  std::optional<double> (LatencyRig::*once)();
};
constexpr Kind kKinds[] = {{"controller", &LatencyRig::ControllerOnce},
                           {"seam", &LatencyRig::SeamOnce},
                           {"floor_a", &LatencyRig::FloorAOnce},
                           {"floor_a5", &LatencyRig::FloorAFiveOnce},
                           {"floor_b", &LatencyRig::FloorBOnce}};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

// Per change of one kind at a time: the process's CPU time (the write
// included, and whatever else the change makes the library do, its second
// monitor's threads too) and the wake-ups of every thread but this one
// (voluntary context switches), where the system counts them.
struct CostPerChange {
  bool wakeUpsCounted = false;
  double cpuUs[kKindCount] = {};
  double wakeUps[kKindCount] = {};
};

CostPerChange CountCosts(LatencyRig& rig, std::chrono::milliseconds pause, int changes) {
  CostPerChange result;
  result.wakeUpsCounted = platform::OtherThreadsVoluntarySwitches() >= 0;
  // This thread then polls, so that no wake-up is the benchmark's own.
  rig.SetWaitStyle(WaitStyle::kPoll);
  for (int k = 0; k < kKindCount; ++k) {
    bool seam = kKinds[k].once == &LatencyRig::SeamOnce;
    if (seam && !rig.StartSeam()) continue;
    (rig.*kKinds[k].once)();  // the first change after another kind's
    std::this_thread::sleep_for(pause);
    int64_t before = platform::OtherThreadsVoluntarySwitches();
    double cpuBefore = platform::ProcessCpuSeconds();
    for (int i = 0; i < changes; ++i) {
      (rig.*kKinds[k].once)();
      std::this_thread::sleep_for(pause);
    }
    result.cpuUs[k] = (platform::ProcessCpuSeconds() - cpuBefore) * 1e6 / changes;
    result.wakeUps[k] =
        static_cast<double>(platform::OtherThreadsVoluntarySwitches() - before) / changes;
    if (seam) rig.StopSeam();
  }
  rig.SetWaitStyle(WaitStyle::kBlock);
  return result;
}

// "  cpu 80.1 us, wake-ups 3.0 a change" for kind `k`.
std::string CostText(const CostPerChange& costs, int k) {
  char text[96];
  if (costs.wakeUpsCounted)
    std::snprintf(text, sizeof text, "  cpu %.1f us, wake-ups %.1f a change", costs.cpuUs[k],
                  costs.wakeUps[k]);
  else
    std::snprintf(text, sizeof text, "  cpu %.1f us a change", costs.cpuUs[k]);
  return text;
}

}  // namespace

// "  p50 ... us  p99 ... us  (not seen: n)", for a row of figures.
void PrintRow(const char* label, Samples& samples, int missed, const std::string& tail) {
  std::printf("latency    %-10s p50 %8.1f us  p99 %8.1f us  (not seen: %d)%s\n", label,
              samples.Percentile(50), samples.Percentile(99), missed, tail.c_str());
}

// With a goal of 0 the ratio is printed for what it shows, without a goal.
void PrintRatio(const char* label, Samples& value, Samples& floor, double goal) {
  double p50 = Ratio(value.Percentile(50), floor.Percentile(50));
  double p99 = Ratio(value.Percentile(99), floor.Percentile(99));
  if (goal > 0)
    std::printf("latency    %-10s p50 %8.2f     p99 %8.2f     goal p50 <= %.3gx: %s\n", label, p50,
                p99, goal, Verdict(p50 <= goal));
  else
    std::printf("latency    %-10s p50 %8.2f     p99 %8.2f\n", label, p50, p99);
}

void RunLatency(const Options& options) {
  LatencyRig rig;
  if (!rig.ok()) {
    std::printf("latency    could not set up the keys or the watchers\n");
    return;
  }
  const auto pause = std::chrono::milliseconds(options.latencySpacingMs);
  Samples controller, floorA, floorAFive, floorB, write, seam, seamFloorA;
  int missedController = 0, missedFloorA = 0, missedFloorAFive = 0, missedFloorB = 0;
  constexpr int kWarmUp = 50;
  for (int i = 0; i < options.latencySamples + kWarmUp; ++i) {
    std::optional<double> a = rig.FloorAOnce();
    double alone = rig.lastWrite();
    std::this_thread::sleep_for(pause);
    std::optional<double> a5 = rig.FloorAFiveOnce();
    std::this_thread::sleep_for(pause);
    std::optional<double> b = rig.FloorBOnce();
    std::this_thread::sleep_for(pause);
    std::optional<double> full = rig.ControllerOnce();
    std::this_thread::sleep_for(pause);
    if (i < kWarmUp) continue;
    write.Add(alone);
    a ? floorA.Add(*a) : void(++missedFloorA);
    a5 ? floorAFive.Add(*a5) : void(++missedFloorAFive);
    b ? floorB.Add(*b) : void(++missedFloorB);
    full ? controller.Add(*full) : void(++missedController);
  }
  if (rig.StartSeam()) {
    for (int i = 0; i < options.latencySamples + kWarmUp; ++i) {
      std::optional<double> a = rig.FloorAOnce();
      std::this_thread::sleep_for(pause);
      std::optional<double> platformOnly = rig.SeamOnce();
      std::this_thread::sleep_for(pause);
      if (i < kWarmUp || !a || !platformOnly) continue;
      seamFloorA.Add(*a);
      seam.Add(*platformOnly);
    }
    rig.StopSeam();
  }
  CostPerChange costs = CountCosts(rig, pause, options.countChanges * 4);
  std::printf(
      "latency    %zu samples each, one write every %d ms; write -> end of the view group "
      "(controller) vs write -> read by a bare watcher of the main switch (floor (a)) or of "
      "the five values of a settings pass (floor (a5)), or of the main switch by the thread a "
      "bare watcher wakes after re-arming (floor (b))\n",
      controller.size(), options.latencySpacingMs);
  PrintRow("controller", controller, missedController, CostText(costs, 0));
  PrintRow("floor (a)", floorA, missedFloorA, CostText(costs, 2));
  PrintRow("floor (a5)", floorAFive, missedFloorAFive, CostText(costs, 3));
  PrintRow("floor (b)", floorB, missedFloorB, CostText(costs, 4));
  const Goals& goals = PlatformGoals();
  PrintRatio("ratio (a)", controller, floorA, 0);
  PrintRatio("ratio (a5)", controller, floorAFive, goals.latencyVsFloorAFive);
  PrintRatio("ratio (b)", controller, floorB, 0);
  // What a hand-over after the re-arm costs by itself, before anything of
  // the library's (the monitor's path until its dispatcher held a change
  // request of its own): the re-arm on the path and the second thread's
  // wake-up.
  std::printf("latency    design     floor (b) / floor (a) ratio p50 %.2f  p99 %.2f\n",
              Ratio(floorB.Percentile(50), floorA.Percentile(50)),
              Ratio(floorB.Percentile(99), floorA.Percentile(99)));
  std::printf(
      "latency    seam only  p50 %8.1f us  p99 %8.1f us  (a bare thread on the platform "
      "layer's change request, no monitor, no read; floor (a) of its block p50 %.1f "
      "us)%s\n",
      seam.Percentile(50), seam.Percentile(99), seamFloorA.Percentile(50),
      CostText(costs, 1).c_str());
  // The write is in every figure; what the controller adds comes after the
  // signal. A bare watcher usually wakes before the write call has even
  // returned.
  double w50 = write.Percentile(50);
  std::printf(
      "latency    the write call alone p50 %8.1f us; the view group ends %.1f us after "
      "it returns, floor (a)'s read %.1f us\n",
      w50, controller.Percentile(50) - w50, floorA.Percentile(50) - w50);
}

// The same changes for a tracer to count (bench/run runs this under strace
// or a Wine-server trace, apart from the timing run): each kind in a block
// of its own, each measured change marked where it begins and where it is
// seen. The benchmark's own thread writes and polls; every other thread's
// call is the library's or the bare watcher's.
void RunLatencyCounts(const Options& options) {
  LatencyRig rig(WaitStyle::kPoll);
  if (!rig.ok()) {
    std::printf("latency-counts could not set up the keys or the watchers\n");
    return;
  }
  // A traced pass is many times slower than an untraced one.
  constexpr auto kPause = std::chrono::milliseconds(20);
  constexpr int kWarmUp = 5;
  int missed = 0;
  traceMarksEnabled.store(true);
  for (const Kind& kind : kKinds) {
    bool seam = kind.once == &LatencyRig::SeamOnce;
    if (seam && !rig.StartSeam()) continue;
    const std::string begin = std::string("begin ") + kind.name;
    for (int i = 0; i < kWarmUp + options.countChanges; ++i) {
      if (i >= kWarmUp) TraceMark(begin);
      if (!(rig.*kind.once)()) ++missed;
      std::this_thread::sleep_for(kPause);
    }
    TraceMark("end");
    if (seam) rig.StopSeam();
  }
  traceMarksEnabled.store(false);
  std::printf(
      "latency-counts %d changes of each kind marked for the trace, %lld ms apart (not "
      "seen: %d)\n",
      options.countChanges, static_cast<long long>(kPause.count()), missed);
}

}  // namespace zorvamx::bench
