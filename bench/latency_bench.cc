// Change latency: a write of the settings key until the view call that
// shows it, against a bare watcher on the system's change signal woken by
// the same write call. The two alternate, so both see the same machine, and
// the writes are spaced as a user's are: each lands on a settled machine,
// not on the previous change's pass. The seam-only thread is measured in a
// block of its own, against the baseline again: while it waits, it shares
// the change queue with the controller's watchers, which a real host's
// process does not have.
#include <cstdio>
#include <string>
#include <thread>

#include "benchmarks.h"
#include "goals.h"
#include "latency_rig.h"
#include "process_probe.h"
#include "trace_mark.h"

namespace zorvamx::bench {

namespace {

struct Kind {
  const char* name;
  std::optional<double> (LatencyRig::*once)();
};
constexpr Kind kKinds[] = {{"controller", &LatencyRig::ControllerOnce},
                           {"seam", &LatencyRig::SeamOnce},
                           {"baseline", &LatencyRig::BaselineOnce}};

// Wake-ups per change of every thread but this one (voluntary context
// switches), for one kind of change at a time: a count beside each time.
// Empty where the system does not count them.
struct WakeUps {
  bool counted = false;
  double per_change[3] = {0, 0, 0};
};

WakeUps CountWakeUps(LatencyRig& rig, std::chrono::milliseconds pause, int changes) {
  WakeUps result;
  if (OtherThreadsVoluntarySwitches() < 0) return result;
  // This thread then polls, so that no wake-up is the benchmark's own.
  rig.set_wait_style(WaitStyle::kPoll);
  for (int k = 0; k < 3; ++k) {
    bool seam = kKinds[k].once == &LatencyRig::SeamOnce;
    if (seam && !rig.StartSeam()) continue;
    (rig.*kKinds[k].once)();  // the first change after another kind's
    std::this_thread::sleep_for(pause);
    int64_t before = OtherThreadsVoluntarySwitches();
    for (int i = 0; i < changes; ++i) {
      (rig.*kKinds[k].once)();
      std::this_thread::sleep_for(pause);
    }
    result.per_change[k] = static_cast<double>(OtherThreadsVoluntarySwitches() - before) / changes;
    if (seam) rig.StopSeam();
  }
  rig.set_wait_style(WaitStyle::kBlock);
  result.counted = true;
  return result;
}

// "  wake-ups 3.0 a change" for kind `k`, or nothing.
std::string WakeUpsText(const WakeUps& wake_ups, int k) {
  if (!wake_ups.counted) return "";
  char text[64];
  std::snprintf(text, sizeof text, "  wake-ups %.1f a change", wake_ups.per_change[k]);
  return text;
}

}  // namespace

void RunLatency(const Options& options) {
  LatencyRig rig;
  if (!rig.ok()) {
    std::printf("latency    could not set up the keys or the watchers\n");
    return;
  }
  const auto pause = std::chrono::milliseconds(options.latency_spacing_ms);
  Samples controller, baseline, write, seam, seam_baseline;
  int missed_controller = 0, missed_baseline = 0;
  constexpr int kWarmUp = 50;
  for (int i = 0; i < options.latency_samples + kWarmUp; ++i) {
    std::optional<double> raw = rig.BaselineOnce();
    double alone = rig.last_write();
    std::this_thread::sleep_for(pause);
    std::optional<double> full = rig.ControllerOnce();
    std::this_thread::sleep_for(pause);
    if (i < kWarmUp) continue;
    write.Add(alone);
    raw ? baseline.Add(*raw) : void(++missed_baseline);
    full ? controller.Add(*full) : void(++missed_controller);
  }
  if (rig.StartSeam()) {
    for (int i = 0; i < options.latency_samples + kWarmUp; ++i) {
      std::optional<double> raw = rig.BaselineOnce();
      std::this_thread::sleep_for(pause);
      std::optional<double> platform_only = rig.SeamOnce();
      std::this_thread::sleep_for(pause);
      if (i < kWarmUp || !raw || !platform_only) continue;
      seam_baseline.Add(*raw);
      seam.Add(*platform_only);
    }
    rig.StopSeam();
  }
  WakeUps wake_ups = CountWakeUps(rig, pause, options.count_changes * 4);
  double p50 = controller.Percentile(50), p99 = controller.Percentile(99);
  double b50 = baseline.Percentile(50), b99 = baseline.Percentile(99);
  std::printf(
      "latency    %zu samples each, one write every %d ms; write -> view call "
      "(controller) vs write -> bare watcher wake-up (baseline)\n",
      controller.size(), options.latency_spacing_ms);
  std::printf("latency    controller p50 %8.1f us  p99 %8.1f us  (not seen: %d)%s\n", p50, p99,
              missed_controller, WakeUpsText(wake_ups, 0).c_str());
  std::printf("latency    baseline   p50 %8.1f us  p99 %8.1f us  (not seen: %d)%s\n", b50, b99,
              missed_baseline, WakeUpsText(wake_ups, 2).c_str());
  const double goal = PlatformGoals().latency_ratio;
  std::printf("latency    ratio      p50 %8.2f     p99 %8.2f     goal p50 <= %.3gx: %s\n",
              Ratio(p50, b50), Ratio(p99, b99), goal, Verdict(Ratio(p50, b50) <= goal));
  // The write is in both figures; what the controller adds comes after the
  // signal. A bare watcher usually wakes before the write call has even
  // returned.
  std::printf(
      "latency    seam only  p50 %8.1f us  p99 %8.1f us  (a bare thread on the platform "
      "layer's change request, no monitor; baseline of its block p50 %.1f us)%s\n",
      seam.Percentile(50), seam.Percentile(99), seam_baseline.Percentile(50),
      WakeUpsText(wake_ups, 1).c_str());
  double w50 = write.Percentile(50);
  std::printf(
      "latency    the write call alone p50 %8.1f us; the view call comes %.1f us after "
      "it returns, the bare watcher's wake-up %.1f us\n",
      w50, p50 - w50, b50 - w50);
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
  trace_marks_enabled.store(true);
  for (const Kind& kind : kKinds) {
    bool seam = kind.once == &LatencyRig::SeamOnce;
    if (seam && !rig.StartSeam()) continue;
    const std::string begin = std::string("begin ") + kind.name;
    for (int i = 0; i < kWarmUp + options.count_changes; ++i) {
      if (i >= kWarmUp) TraceMark(begin);
      if (!(rig.*kind.once)()) ++missed;
      std::this_thread::sleep_for(kPause);
    }
    TraceMark("end");
    if (seam) rig.StopSeam();
  }
  trace_marks_enabled.store(false);
  std::printf(
      "latency-counts %d changes of each kind marked for the trace, %lld ms apart (not "
      "seen: %d)\n",
      options.count_changes, static_cast<long long>(kPause.count()), missed);
}

}  // namespace zorvamx::bench
