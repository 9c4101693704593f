// Idle cost: a controller watching both keys, left alone, against the same
// process left alone without one. Each window is one uninterrupted sleep of
// the main thread, which itself counts one voluntary switch.
#include <cstdio>
#include <thread>

#include "ZORVAMXAPOGUILibrary.h"
#include "benchmarks.h"
#include "bench_support.h"
#include "platform/tooling/process_probe.h"

namespace zorvamx::bench {

namespace {

struct Window {
  double cpuSeconds;
  int64_t switches;  // -1 where not counted
};

Window IdleWindow(int seconds) {
  double cpu = platform::ProcessCpuSeconds();
  int64_t switches = platform::VoluntaryContextSwitches();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  int64_t switchesAfter = platform::VoluntaryContextSwitches();
  return {platform::ProcessCpuSeconds() - cpu, switches < 0 ? -1 : switchesAfter - switches};
}

}  // namespace

void RunIdle(const Options& options) {
  BenchRegistry registry;
  NullView view;
  // Settle first: the threads of set-up work have ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Window bare = IdleWindow(options.idleSeconds);

  ZORVAMXGUIControllerInterface* controller =
      CreateZORVAMXGUIController(&view, BenchRegistry::EndpointId());
  controller->Initialize();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Window watched = IdleWindow(options.idleSeconds);
  delete controller;

  double extraCpuMs = (watched.cpuSeconds - bare.cpuSeconds) * 1e3;
  std::printf("idle       %d s each; controller with both monitors vs the process alone\n",
              options.idleSeconds);
  std::printf("idle       controller cpu %8.3f ms  wake-ups %lld\n", watched.cpuSeconds * 1e3,
              static_cast<long long>(watched.switches));
  std::printf("idle       baseline   cpu %8.3f ms  wake-ups %lld\n", bare.cpuSeconds * 1e3,
              static_cast<long long>(bare.switches));
  if (watched.switches >= 0) {
    int64_t extra = watched.switches - bare.switches;
    std::printf(
        "idle       difference cpu %8.3f ms  wake-ups %lld    goal 0 wake-ups, no "
        "measurable cpu: %s\n",
        extraCpuMs, static_cast<long long>(extra), Verdict(extra <= 0 && extraCpuMs < 1.0));
  } else {
    std::printf(
        "idle       difference cpu %8.3f ms  (wake-ups not counted here)  goal no "
        "measurable cpu: %s\n",
        extraCpuMs, Verdict(extraCpuMs < 1.0));
  }
}

}  // namespace zorvamx::bench
