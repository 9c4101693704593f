// Scale: what one change and one delete cost as the process holds more
// controllers. N controllers (N = 1, 10, 100, 1000), each over an endpoint
// of its own and all over the one settings key, as hosts make them. The
// endpoint key of the last one made is written (the recording-stream
// bypass, on and off), and each change is timed from the write to that
// controller's view call; process CPU and wake-ups (voluntary context
// switches of every thread but the benchmark's) are per change over the
// whole block. Then the one key all N watch, the settings key, is written
// (the 3D switch, on and off): each change timed to the last of the N views
// that shows it, with the wake-ups per controller and change. Then ten more
// controllers are made and deleted one at a time among the N, with the CPU
// and wake-ups of each delete (the 20 ms after it included, in which its
// threads end). Every row against N = 1 of the same run.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZORVAMXAPOGUILibrary.h"
#include "benchmarks.h"
#include "bench_support.h"
#include "endpoint/fx_properties_key.h"
#include "endpoint/property_key_value_name.h"
#include "platform/registry.h"
#include "platform/tooling/process_probe.h"
#include "settings/settings_key.h"

namespace zorvamx::bench {

namespace {

constexpr int kExtraControllers = 10;  // deleted, one at a time
constexpr int kOneKeyShare = 4;        // of the changes, made to the one key

// Stamps each change of the main switch's enabled state and of the 3D
// switch's value.
class EnabledView : public NullView {
 public:
  void SetControlEnabled(int control, bool enabled) override {
    if (control == ZORVAMXControlMainSwitch) Note(&enabled_, enabled);
  }
  void SetControlValue(int control, double value) override {
    if (control == ZORVAMXControl3d) Note(&threeD_, value != 0.0);
  }
  std::optional<Clock::time_point> WaitFor(bool enabled) { return WaitFor(enabled_, enabled); }
  std::optional<Clock::time_point> WaitFor3d(bool on) { return WaitFor(threeD_, on); }

 private:
  struct Shown {
    bool known = false;
    bool on = false;
    Clock::time_point stamp;
  };

  void Note(Shown* shown, bool on) {
    Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (shown->known && shown->on == on) return;
    *shown = {true, on, now};
    changed_.notify_all();
  }
  std::optional<Clock::time_point> WaitFor(const Shown& shown, bool on) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(5),
                           [&] { return shown.known && shown.on == on; }))
      return {};
    return shown.stamp;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Shown enabled_;
  Shown threeD_;
};

struct Usage {
  double cpu;
  int64_t switches;  // of every thread but this one
  static Usage Now() {
    return {platform::ProcessCpuSeconds(),
            platform::VoluntaryContextSwitches() - platform::CallingThreadVoluntarySwitches()};
  }
};

struct Row {
  int n = 0;
  double p50 = 0, p99 = 0;  // us, write -> view call
  double cpuPerChange = 0;  // ms
  double wakeupsPerChange = 0;
  double cpuPerDelete = 0;  // ms
  double wakeupsPerDelete = 0;
  double deleteP50 = 0;  // us
  double oneKeyP50 = 0;  // us, write -> the last of the N views
  double oneKeyWakeupsPerController = 0;
  int lost = 0;
};

// A controller over an endpoint of its own, with its view.
struct Hosted {
  std::unique_ptr<EnabledView> view = std::make_unique<EnabledView>();
  ZORVAMXGUIControllerInterface* controller = nullptr;
  std::wstring fxKey;
};

Hosted Host(BenchRegistry& registry, int* nextEndpoint) {
  Hosted hosted;
  std::wstring id = registry.AddEndpoint((*nextEndpoint)++);
  hosted.fxKey = *endpoint::BuildFxPropertiesKeyPath(id.c_str());
  hosted.controller = CreateZORVAMXGUIController(hosted.view.get(), id.c_str());
  hosted.controller->Initialize();
  return hosted;
}

Row Measure(BenchRegistry& registry, int n, int changes, int spacingMs, int* nextEndpoint) {
  Row row;
  row.n = n;
  std::vector<Hosted> hosted;
  for (int i = 0; i < n; ++i) hosted.push_back(Host(registry, nextEndpoint));
  const std::wstring& measuredFx = hosted.back().fxKey;
  EnabledView& view = *hosted.back().view;
  const std::wstring bypass =
      endpoint::PropertyKeyValueName(endpoint::PKEY_ApoBypassOnRecordingStream);
  platform::RegistryKey writer =
      platform::RegistryKey::Open(measuredFx, platform::KeyAccess::kWrite);
  if (!writer || !view.WaitFor(true)) {
    row.lost = changes;
    for (Hosted& h : hosted) delete h.controller;
    return row;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  Samples latency;
  Usage before = Usage::Now();
  for (int i = 0; i < changes; ++i) {
    const bool bypassed = i % 2 == 0;
    Clock::time_point written = Clock::now();
    writer.SetDword(bypass, bypassed ? 1 : 0);
    std::optional<Clock::time_point> seen = view.WaitFor(!bypassed);
    if (seen) {
      latency.Add(Microseconds(*seen - written));
    } else {
      ++row.lost;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs));
  }
  Usage after = Usage::Now();
  row.p50 = latency.Percentile(50);
  row.p99 = latency.Percentile(99);
  row.cpuPerChange = (after.cpu - before.cpu) * 1e3 / changes;
  row.wakeupsPerChange = static_cast<double>(after.switches - before.switches) / changes;

  // The one key every controller watches.
  platform::RegistryKey settingsWriter =
      platform::RegistryKey::Open(BenchRegistry::SettingsKey(), platform::KeyAccess::kWrite);
  const int oneKeyChanges = std::max(2, changes / kOneKeyShare);
  Samples oneKey;
  before = Usage::Now();
  for (int i = 0; i < oneKeyChanges && settingsWriter; ++i) {
    const bool on = i % 2 != 0;  // written on at the start
    Clock::time_point written = Clock::now();
    settingsWriter.SetDword(settings::k3dEnabledValue, on ? 1 : 0);
    std::optional<Clock::time_point> last;
    for (Hosted& h : hosted) {
      std::optional<Clock::time_point> seen = h.view->WaitFor3d(on);
      if (!seen) {
        last.reset();
        break;
      }
      if (!last || *seen > *last) last = seen;
    }
    if (last) {
      oneKey.Add(Microseconds(*last - written));
    } else {
      ++row.lost;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs));
  }
  after = Usage::Now();
  row.oneKeyP50 = oneKey.Percentile(50);
  row.oneKeyWakeupsPerController =
      static_cast<double>(after.switches - before.switches) / (oneKeyChanges * n);
  // Back as every other round starts.
  if (settingsWriter) settingsWriter.SetDword(settings::k3dEnabledValue, 1);
  for (Hosted& h : hosted) h.view->WaitFor3d(true);

  // Extra controllers, then deleted one at a time while the N stay.
  std::vector<Hosted> extras;
  for (int i = 0; i < kExtraControllers; ++i) extras.push_back(Host(registry, nextEndpoint));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Samples deletes;
  double cpu = 0;
  int64_t switches = 0;
  // What reading the figures costs: the kernel sums them over every
  // thread, and at N = 1000 there are 4000.
  Usage probe = Usage::Now();
  Usage probed = Usage::Now();
  const double probeCpu = probed.cpu - probe.cpu;
  for (Hosted& extra : extras) {
    Usage start = Usage::Now();
    Clock::time_point begun = Clock::now();
    delete extra.controller;
    deletes.Add(Microseconds(Clock::now() - begun));
    // Its threads end just after the delete returns, and what they cost
    // is the delete's.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Usage end = Usage::Now();
    cpu += end.cpu - start.cpu - probeCpu;
    switches += end.switches - start.switches;
  }
  row.cpuPerDelete = cpu * 1e3 / kExtraControllers;
  row.wakeupsPerDelete = static_cast<double>(switches) / kExtraControllers;
  row.deleteP50 = deletes.Percentile(50);
  for (Hosted& h : hosted) delete h.controller;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return row;
}

// The goal of a figure at `n` against N = 1: CPU and wake-ups 1.5x at 10
// and 2x beyond; latency 1.3x at 100.
double CostGoal(int n) { return n <= 10 ? 1.5 : 2.0; }
// One key watched by every controller: each watcher and each dispatcher
// woken once a change is 2; what more the waiters of one key cost.
constexpr double kOneKeyWakeupGoal = 2.5;

}  // namespace

void RunScale(const Options& options) {
  BenchRegistry registry;
  int nextEndpoint = 0;
  std::vector<Row> rows;
  // A warm-up round first, so that N = 1 is not also the first round.
  Measure(registry, 1, options.scaleChanges / 4, options.latencySpacingMs, &nextEndpoint);
  for (int n : {1, 10, 100, 1000}) {
    if (n > options.scaleLargest) break;
    rows.push_back(
        Measure(registry, n, options.scaleChanges, options.latencySpacingMs, &nextEndpoint));
  }
  std::printf(
      "scale      %d changes of the last controller's endpoint key, %d ms apart; %d "
      "deletes among the N\n",
      options.scaleChanges, options.latencySpacingMs, kExtraControllers);
  std::printf("scale      %5s %12s %12s %14s %16s %14s %16s %12s %14s %18s\n", "N", "p50 us",
              "p99 us", "cpu/change ms", "wake-ups/change", "cpu/delete ms", "wake-ups/delete",
              "delete p50 us", "one key p50 us", "one key wake-ups");
  for (const Row& r : rows) {
    std::printf("scale      %5d %12.1f %12.1f %14.3f %16.1f %14.3f %16.1f %12.1f %14.1f %18.2f%s\n",
                r.n, r.p50, r.p99, r.cpuPerChange, r.wakeupsPerChange, r.cpuPerDelete,
                r.wakeupsPerDelete, r.deleteP50, r.oneKeyP50, r.oneKeyWakeupsPerController,
                r.lost ? "  (changes lost!)" : "");
  }
  std::printf(
      "scale      one key: the settings key written, timed to the last of the N views; wake-ups "
      "per controller and change\n");
  const Row& one = rows.front();
  const Row& largest = rows.back();
  std::printf(
      "scale      one key at N=%d: %.2f wake-ups per controller and change    goal <= %.1f: %s\n",
      largest.n, largest.oneKeyWakeupsPerController, kOneKeyWakeupGoal,
      Verdict(largest.oneKeyWakeupsPerController <= kOneKeyWakeupGoal && largest.lost == 0));
  for (const Row& r : rows) {
    if (r.n == 1) continue;
    double cpu = Ratio(r.cpuPerChange, one.cpuPerChange);
    double wakeups = Ratio(r.wakeupsPerChange, one.wakeupsPerChange);
    double latency = Ratio(r.p50, one.p50);
    bool met = cpu <= CostGoal(r.n) && wakeups <= CostGoal(r.n) && (r.n != 100 || latency <= 1.3) &&
               r.lost == 0;
    std::printf(
        "scale      ratio N=%d / N=1: latency p50 %.2f  cpu/change %.2f  wake-ups/change "
        "%.2f  cpu/delete %.2f    goal cpu and wake-ups <= %.1fx%s: %s\n",
        r.n, latency, cpu, wakeups, Ratio(r.cpuPerDelete, one.cpuPerDelete), CostGoal(r.n),
        r.n == 100 ? ", latency <= 1.3x" : "", Verdict(met));
  }
}

}  // namespace zorvamx::bench
