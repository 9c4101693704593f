// Burst: another process flips the main switch as fast as it can. Counted:
// the passes that reach the view (one value group each) against the wake-ups
// of a bare watcher on the same key, when the view shows the final state
// measured from the last write (as the bare watcher saw it; negative: the
// view had it first, having read the key after the last write landed but
// before that watcher woke) and from the writer's exit, and memory.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "ZORVAMXAPOGUILibrary.h"
#include "benchmarks.h"
#include "bench_support.h"
#include "platform/tooling/process.h"
#include "platform/tooling/process_probe.h"
#include "raw_change_watcher.h"
#include "settings/settings_key.h"

namespace zorvamx::bench {

namespace {

// Counts refreshes (each starts with the main switch's value) and keeps
// when the main switch last changed in the view.
class CountingView : public ZORVAMXViewBase {
 public:
  void SetControlEnabled(int, bool) override {}
  void SetControlValue(int control, double value) override {
    if (control != 0) return;
    Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    ++groups_;
    lastCall_ = now;
    if (value != value_) lastTransition_ = now;
    value_ = value;
    changed_.notify_all();
  }
  void OnSpeakerModeSupported() override {}
  void OnSpeakerModeNotSupported() override {}

  // Waits until the main switch shows `value` and no call came for `quiet`.
  bool WaitSettled(double value, std::chrono::milliseconds quiet, std::chrono::seconds bound) {
    Clock::time_point deadline = Clock::now() + bound;
    std::unique_lock<std::mutex> lock(mutex_);
    while (Clock::now() < deadline) {
      uint64_t seen = groups_;
      changed_.wait_for(lock, quiet);
      if (groups_ == seen && value_ == value) return true;
    }
    return false;
  }
  uint64_t groups() {
    std::lock_guard<std::mutex> lock(mutex_);
    return groups_;
  }
  Clock::time_point LastTransition() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastTransition_;
  }
  double value() {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t groups_ = 0;
  double value_ = -1;
  Clock::time_point lastCall_, lastTransition_;
};

}  // namespace

void RunBurst(const Options& options) {
  BenchRegistry registry;
  const std::wstring key = BenchRegistry::SettingsKey();
  std::mutex rawMutex;
  uint64_t rawWakes = 0;
  Clock::time_point rawLast;
  std::unique_ptr<RawChangeWatcher> watcher =
      RawChangeWatcher::Start(key, Rearm::kBeforeCallback, [&](Clock::time_point woke) {
        std::lock_guard<std::mutex> lock(rawMutex);
        ++rawWakes;
        rawLast = woke;
      });
  CountingView view;
  ZORVAMXGUIControllerInterface* controller = CreateZORVAMXGUIController(&view, nullptr);
  controller->Initialize();
  std::printf("burst      %d rounds of %d writes by zorvamx_test_writer flip\n",
              options.burstRounds, options.burstWrites);

  int64_t rssBefore = -1, heapBefore = -1;
  bool alwaysShown = true;
  for (int round = 0; round < options.burstRounds; ++round) {
    // The writer starts with 1, so every one of its writes changes the data.
    WriteDword(key, settings::kEnabledValue, 0);
    view.WaitSettled(0.0, std::chrono::milliseconds(300), std::chrono::seconds(10));
    if (round == 0) {
      rssBefore = platform::ResidentBytes();
      heapBefore = platform::HeapInUseBytes();
    }
    uint64_t groupsBefore = view.groups();
    uint64_t wakesBefore;
    {
      std::lock_guard<std::mutex> lock(rawMutex);
      wakesBefore = rawWakes;
    }
    Clock::time_point start = Clock::now();
    std::unique_ptr<platform::ChildProcess> writer = platform::ChildProcess::Start(
        {platform::SiblingExecutable(L"zorvamx_test_writer"), L"flip", key, settings::kEnabledValue,
         std::to_wstring(options.burstWrites)});
    int code = writer ? writer->WaitFor(600000) : -1;
    Clock::time_point exited = Clock::now();
    bool shown = view.WaitSettled(options.burstWrites % 2 ? 1.0 : 0.0,
                                  std::chrono::milliseconds(500), std::chrono::seconds(60));
    alwaysShown = alwaysShown && shown && code == 0;
    Clock::time_point lastWrite;
    uint64_t wakes;
    {
      std::lock_guard<std::mutex> lock(rawMutex);
      lastWrite = rawLast;
      wakes = rawWakes - wakesBefore;
    }
    Clock::time_point finalShown = view.LastTransition();
    std::printf(
        "burst      round %d: writer %s in %.2f s; view passes %llu, bare watcher "
        "wake-ups %llu (ratio %.2f); final state %s, %+.1f us from the bare watcher's "
        "last wake-up, %+.1f us from the writer's exit\n",
        round + 1, code == 0 ? "done" : "FAILED", Microseconds(exited - start) / 1e6,
        static_cast<unsigned long long>(view.groups() - groupsBefore),
        static_cast<unsigned long long>(wakes),
        Ratio(static_cast<double>(view.groups() - groupsBefore), static_cast<double>(wakes)),
        shown ? "shown" : "NOT SHOWN", Microseconds(finalShown - lastWrite),
        Microseconds(finalShown - exited));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int64_t rssAfter = platform::ResidentBytes(), heapAfter = platform::HeapInUseBytes();
  delete controller;
  watcher.reset();
  std::printf(
      "burst      memory: resident %.1f -> %.1f KiB (%+.1f), heap %.1f -> %.1f KiB "
      "(%+.1f)\n",
      rssBefore / 1024.0, rssAfter / 1024.0, (rssAfter - rssBefore) / 1024.0, heapBefore / 1024.0,
      heapAfter / 1024.0, (heapAfter - heapBefore) / 1024.0);
  std::printf(
      "burst      goal final state always shown: %s; memory flat (heap growth < 64 "
      "KiB): %s\n",
      Verdict(alwaysShown), Verdict(heapAfter - heapBefore < 64 * 1024));
}

}  // namespace zorvamx::bench
