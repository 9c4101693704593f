// Idle cost: a controller watching both keys, left alone, against the same
// process left alone without one. Each window is one uninterrupted sleep of
// the main thread, which itself counts one voluntary switch.
#include <cstdio>
#include <thread>

#include "ZORVAMXAPOGUILibrary.h"
#include "benchmarks.h"
#include "bench_support.h"
#include "process_probe.h"

namespace zorvamx::bench {

namespace {

struct Window {
  double cpu_seconds;
  int64_t switches;  // -1 where not counted
};

Window IdleWindow(int seconds) {
  double cpu = ProcessCpuSeconds();
  int64_t switches = VoluntaryContextSwitches();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  int64_t switches_after = VoluntaryContextSwitches();
  return {ProcessCpuSeconds() - cpu, switches < 0 ? -1 : switches_after - switches};
}

}  // namespace

void RunIdle(const Options& options) {
  BenchRegistry registry;
  NullView view;
  // Settle first: the threads of set-up work have ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Window bare = IdleWindow(options.idle_seconds);

  ZORVAMXGUIControllerInterface* controller =
      CreateZORVAMXGUIController(&view, BenchRegistry::EndpointId());
  controller->Initialize();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Window watched = IdleWindow(options.idle_seconds);
  delete controller;

  double extra_cpu_ms = (watched.cpu_seconds - bare.cpu_seconds) * 1e3;
  std::printf("idle       %d s each; controller with both monitors vs the process alone\n",
              options.idle_seconds);
  std::printf("idle       controller cpu %8.3f ms  wake-ups %lld\n", watched.cpu_seconds * 1e3,
              static_cast<long long>(watched.switches));
  std::printf("idle       baseline   cpu %8.3f ms  wake-ups %lld\n", bare.cpu_seconds * 1e3,
              static_cast<long long>(bare.switches));
  if (watched.switches >= 0) {
    int64_t extra = watched.switches - bare.switches;
    std::printf(
        "idle       difference cpu %8.3f ms  wake-ups %lld    goal 0 wake-ups, no "
        "measurable cpu: %s\n",
        extra_cpu_ms, static_cast<long long>(extra), Verdict(extra <= 0 && extra_cpu_ms < 1.0));
  } else {
    std::printf(
        "idle       difference cpu %8.3f ms  (wake-ups not counted here)  goal no "
        "measurable cpu: %s\n",
        extra_cpu_ms, Verdict(extra_cpu_ms < 1.0));
  }
}

}  // namespace zorvamx::bench
