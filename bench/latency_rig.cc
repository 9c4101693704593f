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
  if (style == WaitStyle::kBlock) return changed.wait_for(lock, kSeenWithin, seen);
  Clock::time_point deadline = Clock::now() + kSeenWithin;
  while (!seen()) {
    if (Clock::now() > deadline) return false;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    lock.lock();
  }
  return true;
}
}  // namespace

void LatencyRig::SignallingView::SetControlValue(int control, double value) {
  if (control != 0) return;
  Clock::time_point now = Clock::now();
  TraceMark("seen controller");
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
  const std::wstring floor_a_key = registry_.base() + L"\\FloorALatency";
  const std::wstring floor_b_key = registry_.base() + L"\\FloorBLatency";
  if (!WriteDword(floor_a_key, settings::kEnabledValue, floor_a_value_) ||
      !WriteDword(floor_b_key, settings::kEnabledValue, floor_b_value_))
    return;
  // With the endpoint, as a host makes it: both monitors run.
  controller_ = CreateZORVAMXGUIController(&view_, BenchRegistry::EndpointId());
  controller_->Initialize();
  if (!view_.WaitForValue(1.0)) return;
  settings_writer_ = RegistryKey::Open(BenchRegistry::SettingsKey(), KeyAccess::kWrite);
  floor_a_writer_ = RegistryKey::Open(floor_a_key, KeyAccess::kWrite);
  floor_b_writer_ = RegistryKey::Open(floor_b_key, KeyAccess::kWrite);
  floor_a_ = FloorWatcher::Start(FloorWatcher::Kind::kReadOnWatcher, floor_a_key, "seen floor_a");
  floor_b_ = FloorWatcher::Start(FloorWatcher::Kind::kWakeReader, floor_b_key, "seen floor_b");
  seam_key_ = registry_.base() + L"\\SeamLatency";
  if (!WriteDword(seam_key_, settings::kEnabledValue, seam_value_)) return;
  seam_writer_ = RegistryKey::Open(seam_key_, KeyAccess::kWrite);
  ok_ = settings_writer_ && floor_a_writer_ && floor_b_writer_ && seam_writer_ &&
        floor_a_ != nullptr && floor_b_ != nullptr;
}

bool LatencyRig::StartSeam() {
  if (seam_thread_.joinable()) return true;
  seam_event_ = platform::ChangeSignal::Create();
  RegistryKey seam_reader = RegistryKey::Open(seam_key_, KeyAccess::kRead);
  if (!seam_event_ || !seam_reader || !seam_reader.RequestChangeNotification(*seam_event_))
    return false;
  seam_stop_.store(false);
  seam_thread_ = std::thread([this, key = std::move(seam_reader)] {
    while (true) {
      seam_event_->Wait();
      Clock::time_point woke = Clock::now();
      if (seam_stop_.load()) return;
      TraceMark("seen seam");
      if (!key.RequestChangeNotification(*seam_event_)) return;
      std::lock_guard<std::mutex> lock(seam_seen_.mutex);
      ++seam_seen_.count;
      seam_seen_.stamp = woke;
      seam_seen_.changed.notify_all();
    }
  });
  return true;
}

void LatencyRig::StopSeam() {
  if (!seam_thread_.joinable()) return;
  seam_stop_.store(true);
  seam_event_->Set();
  seam_thread_.join();
}

LatencyRig::~LatencyRig() {
  StopSeam();
  floor_a_.reset();
  floor_b_.reset();
  delete controller_;
}

std::optional<double> LatencyRig::ControllerOnce() {
  controller_value_ ^= 1;  // every write changes the data
  Clock::time_point start = Clock::now();
  if (!settings_writer_.SetDword(settings::kEnabledValue, controller_value_)) return {};
  TraceMark("written");
  std::optional<Clock::time_point> shown = view_.WaitForValue(controller_value_ ? 1.0 : 0.0);
  if (!shown) return {};
  return Microseconds(*shown - start);
}

namespace {
// Writes `value` through `writer` and waits until `seen` counts a signal
// and, with `read`, until what it read is `value`.
std::optional<double> TimeToSignal(WaitStyle style, const RegistryKey& writer, uint32_t value,
                                   bool read, SignalSeen& seen, double* write_us) {
  uint64_t before;
  {
    std::lock_guard<std::mutex> lock(seen.mutex);
    before = seen.count;
  }
  Clock::time_point start = Clock::now();
  if (!writer.SetDword(settings::kEnabledValue, value)) return {};
  TraceMark("written");
  if (write_us != nullptr) *write_us = Microseconds(Clock::now() - start);
  std::unique_lock<std::mutex> lock(seen.mutex);
  if (!WaitUntil(style, lock, seen.changed,
                 [&] { return seen.count > before && (!read || seen.value == value); }))
    return {};
  return Microseconds(seen.stamp - start);
}
}  // namespace

std::optional<double> LatencyRig::SeamOnce() {
  if (!seam_thread_.joinable()) return {};
  seam_value_ ^= 1;
  return TimeToSignal(style_, seam_writer_, seam_value_, /*read=*/false, seam_seen_, nullptr);
}

std::optional<double> LatencyRig::FloorAOnce() {
  floor_a_value_ ^= 1;
  return TimeToSignal(style_, floor_a_writer_, floor_a_value_, /*read=*/true, floor_a_->seen(),
                      &last_write_);
}

std::optional<double> LatencyRig::FloorBOnce() {
  floor_b_value_ ^= 1;
  return TimeToSignal(style_, floor_b_writer_, floor_b_value_, /*read=*/true, floor_b_->seen(),
                      nullptr);
}

}  // namespace zorvamx::bench
