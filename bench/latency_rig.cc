#include "latency_rig.h"

#include "platform/registry_admin.h"
#include "settings/settings_key.h"

namespace zorvamx::bench {

using platform::KeyAccess;
using platform::RegistryKey;

namespace {
constexpr auto kSeenWithin = std::chrono::seconds(5);
}

void LatencyRig::SignallingView::SetControlValue(int control, double value) {
  if (control != 0) return;
  Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  if (value == value_) return;
  value_ = value;
  stamp_ = now;
  changed_.notify_all();
}

std::optional<Clock::time_point> LatencyRig::SignallingView::WaitForValue(double value) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, kSeenWithin, [&] { return value_ == value; })) return {};
  return stamp_;
}

LatencyRig::LatencyRig() {
  // The bare watcher gets a key of its own, so that neither side's write
  // wakes the other.
  raw_key_ = registry_.base() + L"\\RawLatency";
  if (!WriteDword(raw_key_, settings::kEnabledValue, raw_value_)) return;
  controller_ = CreateZORVAMXGUIController(&view_, nullptr);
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
  ok_ = settings_writer_ && raw_writer_ && watcher_ != nullptr;
}

LatencyRig::~LatencyRig() {
  watcher_.reset();
  delete controller_;
}

std::optional<double> LatencyRig::ControllerOnce() {
  controller_value_ ^= 1;  // every write changes the data
  Clock::time_point start = Clock::now();
  if (!settings_writer_.SetDword(settings::kEnabledValue, controller_value_)) return {};
  std::optional<Clock::time_point> shown = view_.WaitForValue(controller_value_ ? 1.0 : 0.0);
  if (!shown) return {};
  return Microseconds(*shown - start);
}

std::optional<double> LatencyRig::BaselineOnce() {
  raw_value_ ^= 1;
  uint64_t before;
  {
    std::lock_guard<std::mutex> lock(seen_.mutex);
    before = seen_.count;
  }
  Clock::time_point start = Clock::now();
  if (!raw_writer_.SetDword(settings::kEnabledValue, raw_value_)) return {};
  last_write_ = Microseconds(Clock::now() - start);
  std::unique_lock<std::mutex> lock(seen_.mutex);
  if (!seen_.changed.wait_for(lock, kSeenWithin, [&] { return seen_.count > before; })) return {};
  return Microseconds(seen_.stamp - start);
}

}  // namespace zorvamx::bench

