#include "latency_rig.h"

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
  // The bare watcher gets a key of its own, so that neither side's write
  // wakes the other.
  raw_key_ = registry_.base() + L"\\RawLatency";
  if (!WriteDword(raw_key_, settings::kEnabledValue, raw_value_)) return;
  // With the endpoint, as a host makes it: both monitors run.
  controller_ = CreateZORVAMXGUIController(&view_, BenchRegistry::EndpointId());
  controller_->Initialize();
  if (!view_.WaitForValue(1.0)) return;
  settings_writer_ = RegistryKey::Open(BenchRegistry::SettingsKey(), KeyAccess::kWrite);
  raw_writer_ = RegistryKey::Open(raw_key_, KeyAccess::kWrite);
  watcher_ = RawChangeWatcher::Start(raw_key_, [this](Clock::time_point woke) {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    ++seen_.count;
    seen_.stamp = woke;
    seen_.changed.notify_all();
  });
  seam_key_ = registry_.base() + L"\\SeamLatency";
  if (!WriteDword(seam_key_, settings::kEnabledValue, seam_value_)) return;
  seam_writer_ = RegistryKey::Open(seam_key_, KeyAccess::kWrite);
  ok_ = settings_writer_ && raw_writer_ && seam_writer_ && watcher_ != nullptr;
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
  watcher_.reset();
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
// Writes `value` through `writer` and waits until `seen` counts a signal.
std::optional<double> TimeToSignal(WaitStyle style, const RegistryKey& writer, uint32_t value,
                                   SignalSeen& seen, double* write_us) {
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
  if (!WaitUntil(style, lock, seen.changed, [&] { return seen.count > before; })) return {};
  return Microseconds(seen.stamp - start);
}
}  // namespace

std::optional<double> LatencyRig::SeamOnce() {
  if (!seam_thread_.joinable()) return {};
  seam_value_ ^= 1;
  return TimeToSignal(style_, seam_writer_, seam_value_, seam_seen_, nullptr);
}

std::optional<double> LatencyRig::BaselineOnce() {
  raw_value_ ^= 1;
  return TimeToSignal(style_, raw_writer_, raw_value_, seen_, &last_write_);
}

}  // namespace zorvamx::bench
