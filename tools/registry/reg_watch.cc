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
#include <vector>

#include <time.h>

#include "common/text_checks.h"
#include "common/value_reader.h"
#include "platform/change_signal.h"
#include "platform/registry.h"
#include "platform/tooling/change_request_error.h"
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

// What a key holds, to tell what a change did.
struct KeySnapshot {
  std::map<std::wstring, std::string> values;  // name -> "TYPE DATA"
  std::set<std::wstring> subkeys;
};

// The watched keys by their path below the watched key ("" for itself).
using TreeSnapshot = std::map<std::wstring, KeySnapshot>;

std::string Shown(const NamedValue& value) {
  return value.readable ? TypeName(value.type) + " " + FormatData(value.type, value.data)
                        : std::string("(cannot be read: ") + kDamagedValue + ")";
}

KeySnapshot SnapshotOf(const std::wstring& keyPath, const std::vector<NamedValue>& values) {
  KeySnapshot snapshot;
  for (const NamedValue& value : values) snapshot.values[value.name] = Shown(value);
  for (std::wstring& name : platform::ListSubkeyNames(keyPath)) {
    snapshot.subkeys.insert(std::move(name));
  }
  return snapshot;
}

TreeSnapshot TakeSnapshot(const std::wstring& keyPath, bool recursive) {
  TreeSnapshot tree;
  if (!recursive) {
    if (std::optional<std::vector<NamedValue>> values = ReadAllValues(keyPath)) {
      tree[std::wstring()] = SnapshotOf(keyPath, *values);
    }
    return tree;
  }
  platform::WalkKeyTree(keyPath,
                        [&](const std::wstring& path, const std::vector<NamedValue>& values) {
                          tree[path.substr(keyPath.size())] = SnapshotOf(path, values);
                        });
  return tree;
}

std::string ShownName(const std::wstring& name) {
  return name.empty() ? "(Default)" : Printable(name);
}

// "A = REG_DWORD 0x0, B deleted, subkey C added"; below the watched key
// (watch /s) each name after its key's path. Empty when the change left
// nothing to see (the same data rewritten, or already undone).
std::string DescribeChange(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::string text;
  auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
  static const KeySnapshot kNone;
  std::set<std::wstring> paths;
  for (const auto& entry : before) paths.insert(entry.first);
  for (const auto& entry : after) paths.insert(entry.first);
  for (const std::wstring& path : paths) {
    auto was = before.find(path), now = after.find(path);
    const KeySnapshot& old = was == before.end() ? kNone : was->second;
    const KeySnapshot& fresh = now == after.end() ? kNone : now->second;
    // Names below the watched key follow their key's path: "Sub\A = ...".
    const std::string where = path.empty() ? std::string() : Printable(path.substr(1)) + "\\";
    for (const auto& [name, shown] : fresh.values) {
      auto prior = old.values.find(name);
      if (prior == old.values.end() || prior->second != shown) {
        add(where + ShownName(name) + " = " + shown);
      }
    }
    for (const auto& [name, shown] : old.values) {
      if (fresh.values.count(name) == 0) add(where + ShownName(name) + " deleted");
    }
    for (const std::wstring& name : fresh.subkeys) {
      if (old.subkeys.count(name) == 0) add("subkey " + where + Printable(name) + " added");
    }
    for (const std::wstring& name : old.subkeys) {
      if (fresh.subkeys.count(name) == 0) add("subkey " + where + Printable(name) + " deleted");
    }
  }
  return text;
}

std::string Timestamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&seconds));
  char withMillis[40];
  std::snprintf(withMillis, sizeof withMillis, "%s.%03d", text, static_cast<int>(millis));
  return withMillis;
}

}  // namespace

namespace {

// The open keys whose change requests share one signal: the watched key,
// and with /s every key below it.
class WatchedTree {
 public:
  WatchedTree(const std::wstring& top, bool recursive, platform::ChangeSignal& signal)
      : top_(top), recursive_(recursive), signal_(signal) {}

  // Opens the keys again (the tree may have grown) and asks for the next
  // change of each. False, with `error` the system's reason (0 when the key
  // is gone), when the watched key cannot be watched.
  bool Request(int* error) {
    keys_.clear();
    *error = 0;
    std::vector<std::wstring> paths = {top_};
    if (recursive_) {
      paths.clear();
      platform::WalkKeyTree(top_, [&](const std::wstring& path, const std::vector<NamedValue>&) {
        paths.push_back(path);
      });
      if (paths.empty()) return false;
    }
    for (const std::wstring& path : paths) {
      platform::RegistryKey key = platform::RegistryKey::Open(path, platform::KeyAccess::kRead);
      bool requested = key && key.RequestChangeNotification(signal_);
      if (!requested && path.size() == top_.size()) {
        if (key) *error = key.ChangeRequestError();
        return false;
      }
      // A key below that went meanwhile: its parent's request tells.
      if (requested) keys_.push_back(std::move(key));
    }
    return true;
  }

 private:
  const std::wstring top_;
  const bool recursive_;
  platform::ChangeSignal& signal_;
  std::vector<platform::RegistryKey> keys_;
};

bool Exists(const std::wstring& path) {
  return static_cast<bool>(platform::RegistryKey::Open(path, platform::KeyAccess::kRead));
}

}  // namespace

int RunWatch(const RegCommand& command, std::ostream& out, std::ostream& err) {
  if (!OpenOrReport(command.keyPath, err)) return kExitFailed;
  std::unique_ptr<platform::ChangeSignal> changed = platform::ChangeSignal::Create();
  if (!changed) {
    err << "ERROR: " << FullKeyName(command.keyPath) << " cannot be watched: out of resources.\n";
    return kExitFailed;
  }
  WatchedTree watched(command.keyPath, command.recursive, *changed);
  int error = 0;
  if (!watched.Request(&error) && error != 0) {
    err << "ERROR: " << FullKeyName(command.keyPath)
        << " cannot be watched: " << platform::DescribeChangeRequestError(error) << ".\n";
    return kExitFailed;
  }
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  TreeSnapshot shown = TakeSnapshot(command.keyPath, command.recursive);
  err << "Watching " << FullKeyName(command.keyPath)
      << (command.recursive ? " and its subkeys" : "") << "; press Ctrl-C to stop." << std::endl;
  bool present = true;
  auto print = [&out](const std::string& line) {
    out << Timestamp() << "  " << line << std::endl;
    return static_cast<bool>(out);  // false: nobody can read the lines any more
  };
  while (!g_stopRequested) {
    if (!present) {
      // As the panel does: wait for the key to be made again.
      struct timespec pause = {0, static_cast<long>(kStopPollMs) * 1000000L};
      nanosleep(&pause, nullptr);
      if (!Exists(command.keyPath)) continue;
      if (!watched.Request(&error)) {
        // Gone again before it could be watched: go on waiting.
        if (error == 0 || !Exists(command.keyPath)) continue;
        err << "ERROR: " << FullKeyName(command.keyPath)
            << " cannot be watched: " << platform::DescribeChangeRequestError(error) << ".\n";
        return kExitFailed;
      }
      present = true;
      TreeSnapshot now = TakeSnapshot(command.keyPath, command.recursive);
      std::string change = DescribeChange(TreeSnapshot(), now);
      if (!print(FullKeyName(command.keyPath) + " created again" +
                 (change.empty() ? std::string() : ": " + change))) {
        return kExitFailed;
      }
      shown = std::move(now);
      continue;
    }
    platform::WaitResult result = changed->WaitFor(kStopPollMs);
    if (result == platform::WaitResult::kTimedOut) continue;
    if (result == platform::WaitResult::kFailed) {
      err << "ERROR: waiting for a change failed.\n";
      return kExitFailed;
    }
    // Ask again before reading, so that a change made while we read is
    // signalled rather than lost. The wait has taken the signal already.
    const bool watching = watched.Request(&error);
    // A key deleted between its open and its request fails the request:
    // that is a deletion, not an error.
    const bool exists = Exists(command.keyPath);
    if (!watching && error != 0 && exists) {
      err << "ERROR: " << FullKeyName(command.keyPath)
          << " can no longer be watched: " << platform::DescribeChangeRequestError(error) << ".\n";
      return kExitFailed;
    }
    if (!watching || !exists) {
      present = false;
      shown.clear();
      if (!print(FullKeyName(command.keyPath) + " deleted; waiting for it to be created again")) {
        return kExitFailed;
      }
      continue;
    }
    TreeSnapshot now = TakeSnapshot(command.keyPath, command.recursive);
    std::string change = DescribeChange(shown, now);
    shown = std::move(now);
    if (!change.empty() && !print(change)) return kExitFailed;
  }
  return kExitDone;
}

}  // namespace zorvamx::tools
