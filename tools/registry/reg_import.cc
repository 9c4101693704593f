#include "registry/reg_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "common/text_checks.h"
#include "common/value_format.h"
#include "platform/key_path_components.h"
#include "platform/name_folding.h"
#include "platform/tooling/registry_admin.h"
#include "platform/tooling/registry_transaction.h"
#include "registry/reg_checks.h"
#include "registry/reg_commands.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

using Kind = RegFileEntry::Kind;

std::string ValueOf(const std::wstring& keyPath, const std::wstring& name) {
  return ValueLabel(name) + " of " + FullKeyName(keyPath);
}

// A key of the tree as the file's entries so far would leave it. What is on
// disk is read when a key is first reached; a key the file makes (or makes
// again after deleting it) starts empty.
struct PlannedKey {
  std::wstring path;  // stored spelling where it exists
  bool onDisk = false;
  bool loaded = false;
  bool accessChecked = false;
  std::map<std::u16string, std::wstring> values;  // folded name -> spelling
  std::map<std::u16string, std::unique_ptr<PlannedKey>> subkeys;

  void Load() {
    if (loaded) return;
    loaded = true;
    if (!onDisk) return;
    for (std::wstring& name : platform::ListValueNames(path)) {
      std::u16string folded = platform::FoldName(name);
      values.emplace(std::move(folded), std::move(name));
    }
    for (const std::wstring& name : platform::ListSubkeyNames(path)) {
      auto key = std::make_unique<PlannedKey>();
      key->path = SubkeyPath(path, name);
      key->onDisk = true;
      subkeys.emplace(platform::FoldName(name), std::move(key));
    }
  }

  // Whether a subkey is spelled exactly `name` (on disk they would be one
  // file name).
  bool HasSubkeySpelled(std::wstring_view name) const {
    auto found = subkeys.find(platform::FoldName(name));
    if (found == subkeys.end()) return false;
    return LastKeyName(found->second->path) == name;
  }
};

class Planner {
 public:
  Planner() { root_.onDisk = true; }

  // Follows `path` down, making the missing keys when `create`. Null when a
  // key on the way is missing (and not `create`) or cannot be made; then
  // `reason` says why, or is empty when the key is simply absent.
  PlannedKey* Find(const std::wstring& path, bool create, std::wstring* firstNew,
                   std::string* reason) {
    PlannedKey* key = &root_;
    bool ok = platform::ForEachKeyPathComponent(path, [&](std::wstring_view name) {
      key->Load();
      std::u16string folded = platform::FoldName(name);
      auto found = key->subkeys.find(folded);
      if (found != key->subkeys.end()) {
        key = found->second.get();
        return true;
      }
      if (!create) return false;
      std::wstring child = SubkeyPath(key->path, std::wstring(name));
      std::wstring problem = platform::NameProblem(name, /*isValue=*/false);
      auto value = key->values.find(folded);
      if (problem.empty() && value != key->values.end() && value->second == name) {
        problem =
            L"a value of that name is in the way (the registry stand-in cannot keep a "
            L"value and a subkey spelled alike)";
      }
      if (problem.empty() && firstNew->empty()) {
        *reason = AccessProblem(key);
        if (!reason->empty()) return false;
      }
      if (!problem.empty()) {
        *reason = "cannot create the key " + FullKeyName(child) + ": " + Printable(problem);
        return false;
      }
      if (firstNew->empty()) *firstNew = child;
      auto made = std::make_unique<PlannedKey>();
      made->path = child;
      made->loaded = true;
      key = key->subkeys.emplace(std::move(folded), std::move(made)).first->second.get();
      return true;
    });
    return ok ? key : nullptr;
  }

  // Why a key that exists on disk cannot be written; checked once each.
  std::string AccessProblem(PlannedKey* key) {
    if (!key->onDisk || key->accessChecked) return std::string();
    key->accessChecked = true;
    return Printable(platform::KeyProblem(key->path, /*forWriting=*/true));
  }

  bool Plan(const RegFileEntry& entry, ImportStep* step, std::string* reason) {
    step->kind = entry.kind;
    step->line = entry.line;
    step->valueName = entry.valueName;
    step->type = entry.type;
    step->bytes = entry.bytes;
    switch (entry.kind) {
      case Kind::kCreateKey: {
        PlannedKey* key = Find(entry.keyPath, true, &step->firstNewKey, reason);
        if (key == nullptr) return false;
        step->keyPath = key->path;
        return true;
      }
      case Kind::kDeleteKey:
        return PlanKeyDeletion(entry, step, reason);
      case Kind::kSetValue:
      case Kind::kDeleteValue:
        return PlanValue(entry, step, reason);
    }
    return false;
  }

 private:
  bool PlanKeyDeletion(const RegFileEntry& entry, ImportStep* step, std::string* reason) {
    step->keyPath = entry.keyPath;
    std::wstring none;
    PlannedKey* parent = Find(ParentKeyPath(entry.keyPath), false, &none, reason);
    if (parent == nullptr) return reason->empty();  // nothing there to delete
    parent->Load();
    std::u16string folded = platform::FoldName(LastKeyName(entry.keyPath));
    auto found = parent->subkeys.find(folded);
    if (found == parent->subkeys.end()) return true;
    step->keyPath = found->second->path;
    step->present = true;
    *reason = AccessProblem(parent);
    if (reason->empty()) *reason = AccessProblem(found->second.get());
    if (!reason->empty()) return false;
    parent->subkeys.erase(found);
    return true;
  }

  bool PlanValue(const RegFileEntry& entry, ImportStep* step, std::string* reason) {
    std::wstring none;
    PlannedKey* key = Find(entry.keyPath, false, &none, reason);
    if (key == nullptr) {
      // Every value follows the [KEY] line that makes its key.
      if (reason->empty()) *reason = "the key " + FullKeyName(entry.keyPath) + " is missing";
      return false;
    }
    key->Load();
    step->keyPath = key->path;
    std::u16string folded = platform::FoldName(entry.valueName);
    auto value = key->values.find(folded);
    step->present = value != key->values.end();
    if (step->present) step->valueName = value->second;
    if (entry.kind == Kind::kDeleteValue) {
      if (!step->present) return true;
      *reason = AccessProblem(key);
      if (!reason->empty()) return false;
      key->values.erase(value);
      return true;
    }
    std::wstring problem = platform::NameProblem(entry.valueName, /*isValue=*/true);
    if (problem.empty() && !step->present && key->HasSubkeySpelled(entry.valueName)) {
      problem =
          L"a subkey of that name is in the way (the registry stand-in cannot keep a "
          L"value and a subkey spelled alike)";
    }
    if (!problem.empty()) {
      *reason = "cannot set " + ValueOf(key->path, entry.valueName) + ": " + Printable(problem);
      return false;
    }
    *reason = ValueSizeProblem(entry.valueName, entry.bytes.size());
    if (reason->empty()) *reason = AccessProblem(key);
    if (!reason->empty()) return false;
    if (!step->present) key->values.emplace(std::move(folded), entry.valueName);
    return true;
  }

  PlannedKey root_;
};

// The platform's reason for a failed write, else what the system said
// (a full disk is no problem of the key's).
std::string WriteFailureReason(const std::wstring& keyPath, const std::wstring* valueName,
                               int error) {
  std::wstring problem = platform::KeyProblem(keyPath, true);
  if (problem.empty() && valueName != nullptr) {
    problem = platform::EntryProblem(keyPath, *valueName, true);
  }
  if (problem.empty()) problem = platform::KeyLockProblem(keyPath);
  if (problem.empty() && error != 0) return std::string(": ") + std::strerror(error);
  return ReasonSuffix(problem);
}

bool IsValueStep(const ImportStep& step) {
  return step.kind == Kind::kSetValue || step.kind == Kind::kDeleteValue;
}

// Takes the key step `step`; a reason when the registry refused it.
std::string TakeKeyStep(platform::RegistryTransaction& transaction, const ImportStep& step) {
  errno = 0;
  if (step.kind == Kind::kCreateKey) {
    if (transaction.CreateKey(step.keyPath)) return std::string();
    const int error = errno;
    return "cannot create " + FullKeyName(step.keyPath) +
           WriteFailureReason(step.keyPath, nullptr, error);
  }
  std::wstring why;
  if (!step.present || transaction.DeleteKeyTree(step.keyPath, &why)) return std::string();
  if (!why.empty()) return "cannot delete " + FullKeyName(step.keyPath) + ": " + Printable(why);
  return "cannot delete " + FullKeyName(step.keyPath) + " whole" +
         KeyFailureReason(step.keyPath, true);
}

// Takes the value steps `steps[first, end)`, all of one key, through one
// handle; a reason when the registry refused one, `*failed` its index.
std::string TakeValueSteps(platform::RegistryTransaction& transaction,
                           const std::vector<ImportStep>& steps, size_t first, size_t end,
                           size_t* failed) {
  std::vector<platform::ValueChange> changes;
  changes.reserve(end - first);
  for (size_t i = first; i < end; ++i) {
    const ImportStep& step = steps[i];
    changes.push_back(platform::ValueChange{step.valueName, step.kind == Kind::kDeleteValue,
                                            step.type, step.bytes});
  }
  errno = 0;
  size_t done = 0;
  if (transaction.ChangeValues(steps[first].keyPath, changes, &done)) return std::string();
  const int error = errno;
  *failed = first + std::min(done, end - first - 1);
  const ImportStep& step = steps[*failed];
  if (step.kind == Kind::kDeleteValue) {
    return "cannot delete " + ValueOf(step.keyPath, step.valueName) +
           KeyFailureReason(step.keyPath, true);
  }
  return "cannot set " + ValueOf(step.keyPath, step.valueName) +
         WriteFailureReason(step.keyPath, &step.valueName, error);
}

}  // namespace

bool PlanImport(const std::vector<RegFileEntry>& entries, std::vector<ImportStep>* steps,
                ImportProblem* problem) {
  Planner planner;
  steps->clear();
  steps->reserve(entries.size());
  for (const RegFileEntry& entry : entries) {
    ImportStep step;
    std::string reason;
    if (!planner.Plan(entry, &step, &reason)) {
      *problem = ImportProblem{entry.line, reason};
      return false;
    }
    steps->push_back(std::move(step));
  }
  return true;
}

ImportOutcome ApplyImport(const std::vector<ImportStep>& steps) {
  ImportOutcome outcome;
  platform::RegistryTransaction transaction;
  if (std::wstring problem = transaction.Problem(); !problem.empty()) {
    outcome.failure = ImportProblem{steps.empty() ? 0 : steps.front().line,
                                    "cannot change the registry: " + Printable(problem)};
    return outcome;
  }
  for (size_t i = 0; i < steps.size();) {
    std::string reason;
    size_t failed = i;
    size_t next = i + 1;
    if (IsValueStep(steps[i])) {
      // The values of one [key] section, written through one handle.
      while (next < steps.size() && IsValueStep(steps[next]) &&
             steps[next].keyPath == steps[i].keyPath) {
        ++next;
      }
      reason = TakeValueSteps(transaction, steps, i, next, &failed);
    } else {
      reason = TakeKeyStep(transaction, steps[i]);
    }
    if (reason.empty()) {
      i = next;
      continue;
    }
    outcome.failure = ImportProblem{steps[failed].line, reason};
    platform::TransactionUndo undo = transaction.Undo();
    outcome.changesUndone = undo.undone;
    for (const std::wstring& left : undo.notUndone) outcome.notUndone.push_back(Printable(left));
    return outcome;
  }
  if (!transaction.Commit()) {
    outcome.failure =
        ImportProblem{steps.empty() ? 0 : steps.back().line,
                      std::string("cannot record the import as made: ") + std::strerror(errno)};
    return outcome;
  }
  outcome.applied = true;
  return outcome;
}

int ApplyAllOrNothing(const std::vector<RegFileEntry>& entries, const std::string& file,
                      std::ostream& out, std::ostream& err) {
  auto where = [&file](const ImportProblem& problem) {
    return file.empty() ? std::string() : file + ": line " + std::to_string(problem.line) + ": ";
  };
  std::vector<ImportStep> steps;
  ImportProblem problem;
  if (!PlanImport(entries, &steps, &problem)) {
    err << "ERROR: " << where(problem) << problem.reason << "; nothing was changed.\n";
    return kExitFailed;
  }
  ImportOutcome outcome = ApplyImport(steps);
  if (outcome.applied) {
    out << kDoneMessage;
    return kExitDone;
  }
  err << "ERROR: " << where(outcome.failure) << outcome.failure.reason;
  if (outcome.notUndone.empty()) {
    err << (outcome.changesUndone == 0
                ? "; nothing was changed.\n"
                : "; what had been changed before it was put back, so nothing was changed.\n");
    return kExitFailed;
  }
  err << "; what it had changed was put back, except:\n";
  for (const std::string& left : outcome.notUndone) err << "  " << left << "\n";
  return kExitFailed;
}

}  // namespace zorvamx::tools
