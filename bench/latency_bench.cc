// Change latency: a write of the settings key until the view call that
// shows it, against a bare watcher on the system's change signal woken by
// the same write call. The two alternate, so both see the same machine.
#include <cstdio>
#include <thread>

#include "benchmarks.h"
#include "latency_rig.h"

namespace zorvamx::bench {

void RunLatency(const Options& options) {
  LatencyRig rig;
  if (!rig.ok()) {
    std::printf("latency    could not set up the keys or the watchers\n");
    return;
  }
  Samples controller, baseline, write, seam;
  int missed_controller = 0, missed_baseline = 0;
  constexpr int kWarmUp = 50;
  for (int i = 0; i < options.latency_samples + kWarmUp; ++i) {
    std::optional<double> raw = rig.BaselineOnce();
    double alone = rig.last_write();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    std::optional<double> full = rig.ControllerOnce();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    std::optional<double> platform_only = rig.SeamOnce();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (i < kWarmUp) continue;
    write.Add(alone);
    if (platform_only) seam.Add(*platform_only);
    raw ? baseline.Add(*raw) : void(++missed_baseline);
    full ? controller.Add(*full) : void(++missed_controller);
  }
  double p50 = controller.Percentile(50), p99 = controller.Percentile(99);
  double b50 = baseline.Percentile(50), b99 = baseline.Percentile(99);
  std::printf("latency    %zu samples each; write -> view call (controller) vs write -> bare "
              "watcher wake-up (baseline)\n",
              controller.size());
  std::printf("latency    controller p50 %8.1f us  p99 %8.1f us  (not seen: %d)\n", p50, p99,
              missed_controller);
  std::printf("latency    baseline   p50 %8.1f us  p99 %8.1f us  (not seen: %d)\n", b50, b99,
              missed_baseline);
  std::printf("latency    ratio      p50 %8.2f     p99 %8.2f     goal p50 <= 1.5x: %s\n",
              Ratio(p50, b50), Ratio(p99, b99), Verdict(Ratio(p50, b50) <= 1.5));
  // The write is in both figures; what the controller adds comes after the
  // signal. A bare watcher usually wakes before the write call has even
  // returned.
  std::printf("latency    seam only  p50 %8.1f us  p99 %8.1f us  (a bare thread on the platform "
              "layer's change request, no monitor)\n",
              seam.Percentile(50), seam.Percentile(99));
  double w50 = write.Percentile(50);
  std::printf("latency    the write call alone p50 %8.1f us; the view call comes %.1f us after "
              "it returns, the bare watcher's wake-up %.1f us\n",
              w50, p50 - w50, b50 - w50);
}

}  // namespace zorvamx::bench
