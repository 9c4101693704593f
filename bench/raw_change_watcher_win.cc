// A bare RegNotifyChangeKeyValue loop on the key, with the filter the
// library's monitor uses.
#include <windows.h>

#include <thread>

#include "raw_change_watcher.h"

namespace zorvamx::bench {

namespace {

// Start opens the key, creates a change event and a stop event, and makes the first notification
// request before handing all three handles to a RegNotifyWatcher. Its thread waits on both events;
// each change signal leads to one callback and one new request, in the order rearm_ sets. The
// destructor sets the stop event and joins before closing the handles, since the thread may still
// be using them.
constexpr DWORD kFilter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

class RegNotifyWatcher : public RawChangeWatcher {
 public:
  RegNotifyWatcher(HKEY key, HANDLE changed, HANDLE stop, Rearm rearm,
                   std::function<void(Clock::time_point)> onChange)
      : key_(key), changed_(changed), stop_(stop), rearm_(rearm), onChange_(std::move(onChange)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~RegNotifyWatcher() override {
    SetEvent(stop_);
    thread_.join();
    RegCloseKey(key_);
    CloseHandle(changed_);
    CloseHandle(stop_);
  }

 private:
  // The first request is made by Start, so that a write right after Start
  // returns is seen.
  void Run() {
    HANDLE handles[2] = {changed_, stop_};
    while (true) {
      DWORD wokeOn = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      Clock::time_point woke = Clock::now();
      // With both events set, the wait reports the lower index, so a pending change is still
      // delivered and stop is seen on the next wait. A failed wait also ends the thread.
      if (wokeOn != WAIT_OBJECT_0) return;
      if (rearm_ == Rearm::kBeforeCallback && !Request()) return;
      onChange_(woke);
      if (rearm_ == Rearm::kAfterCallback && !Request()) return;
    }
  }

  bool Request() {
    // FALSE limits the watch to this key without its subkeys' own contents; TRUE makes the call
    // return at once and signal changed_ later.
    return RegNotifyChangeKeyValue(key_, FALSE, kFilter, changed_, TRUE) == ERROR_SUCCESS;
  }

  const HKEY key_;
  const HANDLE changed_;  // auto-reset
  const HANDLE stop_;
  const Rearm rearm_;
  const std::function<void(Clock::time_point)> onChange_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<RawChangeWatcher> RawChangeWatcher::Start(
    const std::wstring& keyPath, Rearm rearm, std::function<void(Clock::time_point)> onChange) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return nullptr;
  // Auto-reset, so the wait that wakes on a change also clears it; the stop event is manual-reset
  // and stays set.
  HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (changed == nullptr || stop == nullptr) {
    // Either creation can fail alone, so each handle is tested before it is closed.
    if (changed != nullptr) CloseHandle(changed);
    if (stop != nullptr) CloseHandle(stop);
    RegCloseKey(key);
    return nullptr;
  }
  if (RegNotifyChangeKeyValue(key, FALSE, kFilter, changed, TRUE) != ERROR_SUCCESS) {
    CloseHandle(changed);
    CloseHandle(stop);
    RegCloseKey(key);
    return nullptr;
  }
  return std::make_unique<RegNotifyWatcher>(key, changed, stop, rearm, std::move(onChange));
}

}  // namespace zorvamx::bench
