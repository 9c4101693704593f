// zorvamx-reg watch: one line per change of a key until interrupted.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/text_checks.h"
#include "common/value_reader.h"
#include "platform/change_signal.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "platform/text_encoding.h"
#include "registry/reg_checks.h"
#include "registry/reg_commands.h"
#include "common/value_format.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void RequestStop(int) { g_stopRequested = 1; }

// How often the wait looks at the stop flag: a signal handler may not set an
// event, so Ctrl-C is noticed within this bound.
constexpr uint32_t kStopPollMs = 100;

struct KeySnapshot {
  std::map<std::wstring, std::string> values;  // name -> "TYPE DATA"
  std::set<std::wstring> subkeys;
};

KeySnapshot TakeSnapshot(const std::wstring& keyPath) {
  KeySnapshot snapshot;
  if (std::optional<std::vector<NamedValue>> values = ReadAllValues(keyPath)) {
    for (const NamedValue& value : *values) {
      snapshot.values[value.name] = TypeName(value.type) + " " + FormatData(value.type, value.data);
    }
  }
  for (std::wstring& name : platform::ListSubkeyNames(keyPath)) {
    snapshot.subkeys.insert(std::move(name));
  }
  return snapshot;
}

std::string ShownName(const std::wstring& name) {
  return name.empty() ? "(Default)" : Printable(name);
}

// "A = REG_DWORD 0x0, B deleted, subkey C added", or "changed" when the
// change left nothing to see (the same data rewritten, or already undone).
std::string DescribeChange(const KeySnapshot& before, const KeySnapshot& after) {
  std::string text;
  auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
  for (const auto& [name, shown] : after.values) {
    auto old = before.values.find(name);
    if (old == before.values.end() || old->second != shown) add(ShownName(name) + " = " + shown);
  }
  for (const auto& [name, shown] : before.values) {
    if (after.values.count(name) == 0) add(ShownName(name) + " deleted");
  }
  for (const std::wstring& name : after.subkeys) {
    if (before.subkeys.count(name) == 0) add("subkey " + Printable(name) + " added");
  }
  for (const std::wstring& name : before.subkeys) {
    if (after.subkeys.count(name) == 0) add("subkey " + Printable(name) + " deleted");
  }
  return text.empty() ? "changed" : text;
}

std::string Timestamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                    now.time_since_epoch()).count() % 1000;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&seconds));
  char withMillis[40];
  std::snprintf(withMillis, sizeof withMillis, "%s.%03d", text, static_cast<int>(millis));
  return withMillis;
}

}  // namespace

int RunWatch(const RegCommand& command, std::ostream& out, std::ostream& err) {
  platform::RegistryKey key = OpenOrReport(command.keyPath, err);
  if (!key) return kExitFailed;
  std::unique_ptr<platform::ChangeSignal> changed = platform::ChangeSignal::Create();
  if (!changed || !key.RequestChangeNotification(*changed)) {
    err << "ERROR: " << FullKeyName(command.keyPath) << " cannot be watched: "
        << (changed ? std::strerror(key.ChangeRequestError()) : "out of resources") << ".\n";
    return kExitFailed;
  }
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  KeySnapshot shown = TakeSnapshot(command.keyPath);
  err << "Watching " << FullKeyName(command.keyPath) << "; press Ctrl-C to stop." << std::endl;
  while (!g_stopRequested) {
    platform::WaitResult result = changed->WaitFor(kStopPollMs);
    if (result == platform::WaitResult::kTimedOut) continue;
    if (result == platform::WaitResult::kFailed) {
      err << "ERROR: waiting for a change failed.\n";
      return kExitFailed;
    }
    // Ask again before reading, so that a change made while we read is
    // signalled rather than lost. The wait has taken the signal already.
    bool watching = key.RequestChangeNotification(*changed);
    KeySnapshot now = TakeSnapshot(command.keyPath);
    out << Timestamp() << "  " << DescribeChange(shown, now) << std::endl;
    if (!out) return kExitFailed;  // nobody can read the lines any more
    shown = std::move(now);
    if (!watching) {
      err << "ERROR: " << FullKeyName(command.keyPath) << " can no longer be watched (deleted?).\n";
      return kExitFailed;
    }
  }
  return kExitDone;
}

}  // namespace zorvamx::tools
