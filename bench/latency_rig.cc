#include "latency_rig.h"

#include "latency_floors.h"
#include "platform/tooling/registry_admin.h"
#include "settings/settings_key.h"
#include "trace_mark.h"

namespace zorvamx::bench {

using platform::KeyAccess;
using platform::RegistryKey;

namespace {
constexpr auto kSeenWithin = std::chrono::seconds(5);

// Waits until `seen` holds, at most kSeenWithin; `lock` holds `mutex`. kPoll
// looks again every 50 us instead of being woken through `changed`.
template <class Seen>
bool WaitUntil(WaitStyle style, std::unique_lock<std::mutex>& lock,
               std::condition_variable& changed, Seen seen) {
  // With a predicate, wait_for returns what the predicate says at the time-out, so a change
  // recorded without a wake-up still counts.
  if (style == WaitStyle::kBlock) return changed.wait_for(lock, kSeenWithin, seen);
  Clock::time_point deadline = Clock::now() + kSeenWithin;
  while (!seen()) {
    if (Clock::now() > deadline) return false;
    // The seeing thread needs this mutex to record its signal, so it is released for the sleep and
    // held again before seen() looks.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    lock.lock();
  }
  return true;
}
}  // namespace

void LatencyRig::SignallingView::SetControlValue(int control, double value) {
  if (control == 0) groupValue_ = value;
}

void LatencyRig::SignallingView::SetControlEnabled(int control, bool) {
  if (control != ZORVAMXControlRestoreDefaults || groupValue_ < 0) return;
  Clock::time_point now = Clock::now();
  TraceMark("seen controller");
  const double value = groupValue_;
  groupValue_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  if (value == value_) return;
  value_ = value;
  stamp_ = now;
  changed_.notify_all();
}

std::optional<Clock::time_point> LatencyRig::SignallingView::WaitForValue(double value) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!WaitUntil(style_, lock, changed_, [&] { return value_ == value; })) return {};
  return stamp_;
}

LatencyRig::LatencyRig(WaitStyle style) : style_(style), view_(style) {
  // Each floor gets a key of its own, so that no side's write wakes another.
  const std::wstring floorAKey = registry_.base() + L"\\FloorALatency";
  const std::wstring floorAFiveKey = registry_.base() + L"\\FloorAFiveLatency";
  const std::wstring floorBKey = registry_.base() + L"\\FloorBLatency";
  // The five-value floor's key holds what the settings key holds, so that
  // its reads find (and miss) the same values.
  if (!WriteDword(floorAKey, settings::kEnabledValue, floorAValue_) ||
      !WriteDword(floorAFiveKey, settings::kEnabledValue, floorAFiveValue_) ||
      !WriteDword(floorAFiveKey, settings::k3dEnabledValue, 1) ||
      !WriteDword(floorAFiveKey, settings::kAutoVolumeEnabledValue, 1) ||
      !WriteDword(floorBKey, settings::kEnabledValue, floorBValue_))
    return;
  // With the endpoint, as a host makes it: both monitors run.
  controller_ = CreateZORVAMXGUIController(&view_, BenchRegistry::EndpointId());
  controller_->Initialize();
  if (!view_.WaitForValue(1.0)) return;
  settingsWriter_ = RegistryKey::Open(BenchRegistry::SettingsKey(), KeyAccess::kWrite);
  floorAWriter_ = RegistryKey::Open(floorAKey, KeyAccess::kWrite);
  floorAFiveWriter_ = RegistryKey::Open(floorAFiveKey, KeyAccess::kWrite);
  floorBWriter_ = RegistryKey::Open(floorBKey, KeyAccess::kWrite);
  using Floor = FloorWatcher;
  floorA_ = Floor::Start(Floor::Kind::kReadOnWatcher, Floor::Reads::kMainSwitch, floorAKey,
                         "seen floor_a");
  floorAFive_ = Floor::Start(Floor::Kind::kReadOnWatcher, Floor::Reads::kSettingsPass,
                             floorAFiveKey, "seen floor_a5");
  floorB_ =
      Floor::Start(Floor::Kind::kWakeReader, Floor::Reads::kMainSwitch, floorBKey, "seen floor_b");
  seamKey_ = registry_.base() + L"\\SeamLatency";
  if (!WriteDword(seamKey_, settings::kEnabledValue, seamValue_)) return;
  seamWriter_ = RegistryKey::Open(seamKey_, KeyAccess::kWrite);
  ok_ = settingsWriter_ && floorAWriter_ && floorAFiveWriter_ && floorBWriter_ && seamWriter_ &&
        floorA_ != nullptr && floorAFive_ != nullptr && floorB_ != nullptr;
}

bool LatencyRig::StartSeam() {
  if (seamThread_.joinable()) return true;
  seamEvent_ = platform::ChangeSignal::Create();
  RegistryKey seamReader = RegistryKey::Open(seamKey_, KeyAccess::kRead);
  // Requested before the thread starts, so that a write made as soon as StartSeam returns is
  // already covered.
  if (!seamEvent_ || !seamReader || !seamReader.RequestChangeNotification(*seamEvent_))
    return false;
  seamStop_.store(false);
  seamThread_ = std::thread([this, key = std::move(seamReader)] {
    while (true) {
      seamEvent_->Wait();
      Clock::time_point woke = Clock::now();
      // The wake-up made by StopSeam ends the thread here, uncounted.
      if (seamStop_.load()) return;
      TraceMark("seen seam");
      // Renewed before the count goes up: the waiter goes on to its next write only after the
      // count, when the new request is in place.
      if (!key.RequestChangeNotification(*seamEvent_)) return;
      std::lock_guard<std::mutex> lock(seamSeen_.mutex);
      ++seamSeen_.count;
      seamSeen_.stamp = woke;
      seamSeen_.changed.notify_all();
    }
  });
  return true;
}

void LatencyRig::StopSeam() {
  if (!seamThread_.joinable()) return;
  seamStop_.store(true);
  seamEvent_->Set();
  seamThread_.join();
}

LatencyRig::~LatencyRig() {
  StopSeam();
  floorA_.reset();
  floorAFive_.reset();
  floorB_.reset();
  delete controller_;
}

std::optional<double> LatencyRig::ControllerOnce() {
  controllerValue_ ^= 1;  // every write changes the data
  Clock::time_point start = Clock::now();
  if (!settingsWriter_.SetDword(settings::kEnabledValue, controllerValue_)) return {};
  TraceMark("written");
  std::optional<Clock::time_point> shown = view_.WaitForValue(controllerValue_ ? 1.0 : 0.0);
  if (!shown) return {};
  return Microseconds(*shown - start);
}

namespace {
// Writes `value` through `writer` and waits until `seen` counts a signal
// and, with `read`, until what it read is `value`.
std::optional<double> TimeToSignal(WaitStyle style, const RegistryKey& writer, uint32_t value,
                                   bool read, SignalSeen& seen, double* writeUs) {
  uint64_t before;
  {
    // Taken before the write, so that a signal arriving before the wait begins is not lost: with 7
    // here and 8 by then, the wait ends at once.
    std::lock_guard<std::mutex> lock(seen.mutex);
    before = seen.count;
  }
  Clock::time_point start = Clock::now();
  if (!writer.SetDword(settings::kEnabledValue, value)) return {};
  TraceMark("written");
  if (writeUs != nullptr) *writeUs = Microseconds(Clock::now() - start);
  std::unique_lock<std::mutex> lock(seen.mutex);
  // The count alone could be raised by a late read for an earlier write; comparing the value makes
  // the wait go on until the new one was read.
  if (!WaitUntil(style, lock, seen.changed,
                 [&] { return seen.count > before && (!read || seen.value == value); }))
    return {};
  return Microseconds(seen.stamp - start);
}
}  // namespace

std::optional<double> LatencyRig::SeamOnce() {
  // Without the thread nothing would raise the count, and the call would wait out its 5 s.
  if (!seamThread_.joinable()) return {};
  seamValue_ ^= 1;
  return TimeToSignal(style_, seamWriter_, seamValue_, /*read=*/false, seamSeen_, nullptr);
}

std::optional<double> LatencyRig::FloorAOnce() {
  floorAValue_ ^= 1;
  return TimeToSignal(style_, floorAWriter_, floorAValue_, /*read=*/true, floorA_->seen(),
                      &lastWrite_);
}

std::optional<double> LatencyRig::FloorAFiveOnce() {
  floorAFiveValue_ ^= 1;
  return TimeToSignal(style_, floorAFiveWriter_, floorAFiveValue_, /*read=*/true,
                      floorAFive_->seen(), nullptr);
}

std::optional<double> LatencyRig::FloorBOnce() {
  floorBValue_ ^= 1;
  return TimeToSignal(style_, floorBWriter_, floorBValue_, /*read=*/true, floorB_->seen(), nullptr);
}

}  // namespace zorvamx::bench
