// One change, timed from the write to the moment it is seen: through the
// whole controller (the end of the group of view calls that shows it), or by
// the bare watchers of the latency floors (latency_floors.h) when they have
// read it. Every
// side writes with the same seam call (RegistryKey::SetDword on a key opened
// beforehand), so they pay the same write and differ only in what happens
// after it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ZORVAMXAPOGUILibrary.h"
#include "bench_support.h"
#include "platform/change_signal.h"
#include "platform/registry.h"

namespace zorvamx::bench {

class FloorWatcher;

// Signals counted by a watching thread, with the moment of the last and,
// where the thread reads, the value it read.
struct SignalSeen {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t count = 0;
  Clock::time_point stamp;
  uint32_t value = 0;
};

// How the benchmark's thread waits for a change to be seen. kPoll makes the
// seeing thread do no wake-up call for the benchmark, so that a counting run
// counts the library's calls only.
enum class WaitStyle { kBlock, kPoll };

class LatencyRig {
 public:
  explicit LatencyRig(WaitStyle style = WaitStyle::kBlock);
  ~LatencyRig();
  bool ok() const { return ok_; }
  // Between measurements only.
  void SetWaitStyle(WaitStyle style) {
    style_ = style;
    view_.SetWaitStyle(style);
  }

  // Microseconds from the write to the last view call of the group that
  // shows it, or nothing when the change was not seen within 5 s.
  std::optional<double> ControllerOnce();
  // Microseconds from the write to the moment floor (a)'s bare watcher
  // (reading the main switch, or the five values of a settings pass), or
  // floor (b)'s second thread, has read the new value.
  std::optional<double> FloorAOnce();
  std::optional<double> FloorAFiveOnce();
  std::optional<double> FloorBOnce();
  // Microseconds from the write to the wake-up of a bare thread waiting on
  // the seam's own change request (RegistryKey::RequestChangeNotification):
  // the operating system plus the platform layer, without the monitor's
  // second thread and the observers' reads. Between StartSeam and StopSeam
  // only, so that its thread is there only while it is measured.
  std::optional<double> SeamOnce();
  bool StartSeam();
  void StopSeam();
  // Microseconds the last FloorAOnce's write call took to return: the part
  // of every figure that is the write itself, as far as it ends before the
  // signal.
  double lastWrite() const { return lastWrite_; }

 private:
  // Stamps the end of each refresh, its last call (the restore-defaults
  // control's state), with the main switch's value the refresh showed.
  class SignallingView : public ZORVAMXViewBase {
   public:
    explicit SignallingView(WaitStyle style) : style_(style) {}
    void SetWaitStyle(WaitStyle style) { style_ = style; }
    void SetControlEnabled(int control, bool) override;
    void SetControlValue(int control, double value) override;
    void OnSpeakerModeSupported() override {}
    void OnSpeakerModeNotSupported() override {}
    std::optional<Clock::time_point> WaitForValue(double value);

   private:
    WaitStyle style_;
    std::mutex mutex_;
    std::condition_variable changed_;
    double value_ = -1;
    // The main switch's value in the group being made (the controller's
    // gate lets one group at a time in); -1 in a group without it.
    double groupValue_ = -1;
    Clock::time_point stamp_;
  };

  WaitStyle style_;
  BenchRegistry registry_;
  SignallingView view_;
  ZORVAMXGUIControllerInterface* controller_ = nullptr;
  platform::RegistryKey settingsWriter_;
  platform::RegistryKey floorAWriter_;
  platform::RegistryKey floorAFiveWriter_;
  platform::RegistryKey floorBWriter_;
  std::unique_ptr<FloorWatcher> floorA_;
  std::unique_ptr<FloorWatcher> floorAFive_;
  std::unique_ptr<FloorWatcher> floorB_;
  std::wstring seamKey_;
  platform::RegistryKey seamWriter_;
  SignalSeen seamSeen_;
  std::atomic<bool> seamStop_{false};
  std::unique_ptr<platform::ChangeSignal> seamEvent_;
  std::thread seamThread_;
  uint32_t seamValue_ = 1;
  uint32_t controllerValue_ = 1;
  uint32_t floorAValue_ = 1;
  uint32_t floorAFiveValue_ = 1;
  uint32_t floorBValue_ = 1;
  double lastWrite_ = 0;
  bool ok_ = false;
};

}  // namespace zorvamx::bench
