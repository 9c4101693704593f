#include "latency_floors.h"

#include "settings/settings_key.h"
#include "trace_mark.h"

namespace zorvamx::bench {

using platform::Event;
using platform::KeyAccess;
using platform::RegistryKey;
using platform::WaitResult;

namespace {
constexpr uint32_t kReaderStopTimeoutMs = 10000;
}  // namespace

FloorWatcher::FloorWatcher(RegistryKey key, Reads reads, std::string mark)
    : key_(std::move(key)), reads_(reads), mark_(std::move(mark)) {}

std::unique_ptr<FloorWatcher> FloorWatcher::Start(Kind kind, Reads reads,
                                                  const std::wstring& keyPath, std::string mark) {
  RegistryKey key = RegistryKey::Open(keyPath, KeyAccess::kRead);
  if (!key) return nullptr;
  std::unique_ptr<FloorWatcher> floor(new FloorWatcher(std::move(key), reads, std::move(mark)));
  FloorWatcher* self = floor.get();
  if (kind == Kind::kReadOnWatcher) {
    floor->watcher_ = RawChangeWatcher::Start(keyPath, Rearm::kAfterCallback,
                                              [self](Clock::time_point) { self->ReadOnce(); });
  } else {
    floor->changesPending_ = Event::Create(false);
    if (!floor->changesPending_) return nullptr;
    floor->reader_ = platform::Thread::Start([self] { self->RunReader(); });
    if (!floor->reader_) return nullptr;
    // As the monitor's watcher: count, then wake.
    floor->watcher_ =
        RawChangeWatcher::Start(keyPath, Rearm::kBeforeCallback, [self](Clock::time_point) {
          self->pendingChanges_.fetch_add(1);
          self->changesPending_->Set();
        });
  }
  if (!floor->watcher_) return nullptr;
  return floor;
}

FloorWatcher::~FloorWatcher() {
  watcher_.reset();
  if (reader_) {
    // Set before the event, so that the woken reader finds the flag and returns instead of waiting
    // again.
    stopping_.store(true);
    changesPending_->Set();
    reader_->JoinFor(kReaderStopTimeoutMs);
  }
}

// One read of the main switch, as the settings observer's first, or of the
// five values it reads in a pass, in its order.
void FloorWatcher::ReadOnce() {
  uint32_t value = 0, type = 0, size = sizeof value;
  bool read = key_.QueryValue(settings::kEnabledValue, &type, &value, &size);
  if (reads_ == Reads::kSettingsPass) {
    for (const wchar_t* name :
         {settings::k3dEnabledValue, settings::kAutoVolumeEnabledValue,
          settings::k3DSoundTargetValue, settings::kDisableSpeakerModeMonitoringValue}) {
      uint32_t other = 0, otherType = 0, otherSize = sizeof other;
      key_.QueryValue(name, &otherType, &other, &otherSize);
    }
  }
  Clock::time_point now = Clock::now();
  TraceMark(mark_);
  if (!read) return;
  std::lock_guard<std::mutex> lock(seen_.mutex);
  ++seen_.count;
  seen_.stamp = now;
  seen_.value = value;
  seen_.changed.notify_all();
}

// As the monitor's dispatcher: the wake-up is cleared before the count is
// taken, so a change counted later sets it again.
void FloorWatcher::RunReader() {
  while (true) {
    if (changesPending_->Wait() != WaitResult::kSignalled || stopping_.load()) return;
    changesPending_->Reset();
    // Takes all counted changes at once: three changes before this line cost one read, and a later
    // wake-up that finds 0 reads nothing.
    if (pendingChanges_.exchange(0) > 0) ReadOnce();
  }
}

}  // namespace zorvamx::bench
