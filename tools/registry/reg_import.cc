#include "registry/reg_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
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
  // Also set for a key the plan makes, so that Load does not list what the disk may still hold
  // under that path.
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
      // Two names that fold alike share one entry: emplace keeps the first listed and drops the
      // other.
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
    // The map finds a subkey by its folded name, so the spelling is compared afterwards: with a
    // subkey "Run", asking for "RUN" finds it but answers false.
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
      // Only keys the path passes through are read here, so the key Find returns may not be loaded
      // yet; callers load it before looking inside.
      key->Load();
      std::u16string folded = platform::FoldName(name);
      auto found = key->subkeys.find(folded);
      if (found != key->subkeys.end()) {
        key = found->second.get();
        return true;
      }
      // `reason` is left empty here, which PlanKeyDeletion and PlanValue read as an absent key.
      if (!create) return false;
      std::wstring child = SubkeyPath(key->path, std::wstring(name));
      std::wstring problem = platform::NameProblem(name, /*isValue=*/false);
      auto value = key->values.find(folded);
      // Only an exact spelling clashes: a value "Run" stops a subkey "Run" but not "RUN".
      if (problem.empty() && value != key->values.end() && value->second == name) {
        problem =
            L"a value of that name is in the way (the registry stand-in cannot keep a "
            L"value and a subkey spelled alike)";
      }
      // Only the topmost new key needs the check, as its parent may be on disk; keys further down
      // have parents made a moment before.
      if (problem.empty() && firstNew->empty()) {
        *reason = AccessProblem(key);
        if (!reason->empty()) return false;
      }
      if (!problem.empty()) {
        *reason = "cannot create the key " + FullKeyName(child) + ": " + Printable(problem);
        return false;
      }
      // Set once per entry: with A there and A\B\C asked for, it becomes A\B and stays so when C
      // is made. Deleting A\B then takes C with it.
      if (firstNew->empty()) *firstNew = child;
      auto made = std::make_unique<PlannedKey>();
      made->path = child;
      // onDisk stays false as well, so AccessProblem passes over this key.
      made->loaded = true;
      key = key->subkeys.emplace(std::move(folded), std::move(made)).first->second.get();
      return true;
    });
    return ok ? key : nullptr;
  }

  // Why a key that exists on disk cannot be written; checked once each.
  std::string AccessProblem(PlannedKey* key) {
    if (!key->onDisk || key->accessChecked) return std::string();
    // Marked whatever the answer, so a second call returns empty even after a refusal. That is
    // enough because PlanImport stops at the first problem.
    key->accessChecked = true;
    return Printable(platform::KeyProblem(key->path, /*forWriting=*/true));
  }

  // The section's key step, then its values; the line of the first problem.
  bool Plan(const RegFileSection& section, ImportSection* plan, ImportProblem* problem) {
    std::string reason;
    plan->keyPath = section.keyPath();
    const bool create = section.kind() == Kind::kCreateKey;
    PlannedKey* key = nullptr;
    if (create) {
      key = Find(section.keyPath(), true, &plan->firstNewKey, &reason);
      if (key != nullptr) plan->keyPath = key->path;
    }
    if (create ? key == nullptr : !PlanKeyDeletion(section.keyPath(), plan, &reason)) {
      *problem = ImportProblem{section.line(), reason};
      return false;
    }
    if (section.valueCount() == 0) return true;
    std::wstring none;
    if (!create) key = Find(section.keyPath(), false, &none, &reason);
    size_t index = 0;
    return section.ForEachValue([&](const RegFileEntry& value) {
      if (key == nullptr) {
        // Every value follows the [KEY] line that makes its key.
        if (reason.empty()) reason = "the key " + FullKeyName(section.keyPath()) + " is missing";
      } else if (PlanValue(key, value, index, plan, &reason)) {
        ++index;
        return true;
      }
      *problem = ImportProblem{value.line, reason};
      return false;
    });
  }

 private:
  bool PlanKeyDeletion(const std::wstring& path, ImportSection* plan, std::string* reason) {
    std::wstring none;
    PlannedKey* parent = Find(ParentKeyPath(path), false, &none, reason);
    if (parent == nullptr) return reason->empty();  // nothing there to delete
    parent->Load();
    std::u16string folded = platform::FoldName(LastKeyName(path));
    auto found = parent->subkeys.find(folded);
    if (found == parent->subkeys.end()) return true;
    plan->keyPath = found->second->path;
    plan->present = true;
    *reason = AccessProblem(parent);
    if (reason->empty()) *reason = AccessProblem(found->second.get());
    if (!reason->empty()) return false;
    parent->subkeys.erase(found);
    return true;
  }

  // The value `index` of the section, of `key`.
  bool PlanValue(PlannedKey* key, const RegFileEntry& entry, size_t index, ImportSection* plan,
                 std::string* reason) {
    key->Load();
    std::u16string folded = platform::FoldName(entry.valueName);
    auto value = key->values.find(folded);
    const bool present = value != key->values.end();
    if (present && value->second != entry.valueName) plan->respelled[index] = value->second;
    if (entry.kind == Kind::kDeleteValue) {
      if (!present) return true;
      *reason = AccessProblem(key);
      if (!reason->empty()) return false;
      key->values.erase(value);
      return true;
    }
    std::wstring problem = platform::NameProblem(entry.valueName, /*isValue=*/true);
    if (problem.empty() && !present && key->HasSubkeySpelled(entry.valueName)) {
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
    if (!present) key->values.emplace(std::move(folded), entry.valueName);
    return true;
  }

  // Owns the planned keys; a pointer from Find is good until PlanKeyDeletion erases that key or
  // one above it.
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

// Takes the section's key step; a reason when the registry refused it.
std::string TakeKeyStep(platform::RegistryTransaction& transaction, const RegFileSection& section,
                        const ImportSection& plan) {
  errno = 0;
  if (section.kind() == Kind::kCreateKey) {
    if (transaction.CreateKey(plan.keyPath)) return std::string();
    const int error = errno;
    return "cannot create " + FullKeyName(plan.keyPath) +
           WriteFailureReason(plan.keyPath, nullptr, error);
  }
  std::wstring why;
  if (!plan.present || transaction.DeleteKeyTree(plan.keyPath, &why)) return std::string();
  if (!why.empty()) return "cannot delete " + FullKeyName(plan.keyPath) + ": " + Printable(why);
  return "cannot delete " + FullKeyName(plan.keyPath) + " whole" +
         KeyFailureReason(plan.keyPath, true);
}

// Takes the section's values through one handle, handing them over one at
// a time as the section holds them; a reason when the registry refused one,
// `*line` its line.
std::string TakeValues(platform::RegistryTransaction& transaction, const RegFileSection& section,
                       const ImportSection& plan, int* line) {
  auto nameOf = [&plan](size_t index, const RegFileEntry& value) -> const std::wstring& {
    auto respelled = plan.respelled.find(index);
    return respelled == plan.respelled.end() ? value.valueName : respelled->second;
  };
  auto changes = [&](const std::function<bool(const platform::ValueChange&)>& take) {
    size_t index = 0;
    section.ForEachValue([&](const RegFileEntry& value) {
      return take(platform::ValueChange{nameOf(index++, value), value.kind == Kind::kDeleteValue,
                                        value.type, value.bytes.data(), value.bytes.size()});
    });
  };
  errno = 0;
  size_t done = 0;
  if (transaction.ChangeValues(plan.keyPath, changes, &done)) return std::string();
  const int error = errno;
  const size_t failed = std::min(done, section.valueCount() - 1);
  std::wstring name;
  bool remove = false;
  size_t index = 0;
  section.ForEachValue([&](const RegFileEntry& value) {
    *line = value.line;
    name = nameOf(index, value);
    remove = value.kind == Kind::kDeleteValue;
    return index++ != failed;
  });
  if (remove) {
    return "cannot delete " + ValueOf(plan.keyPath, name) + KeyFailureReason(plan.keyPath, true);
  }
  return "cannot set " + ValueOf(plan.keyPath, name) +
         WriteFailureReason(plan.keyPath, &name, error);
}

// The line of the file's first or last entry, for what concerns it whole.
int FirstLine(const RegFileEntries& entries) {
  return entries.Empty() ? 0 : entries.sections().front().line();
}

int LastLine(const RegFileEntries& entries) {
  int line = 0;
  if (entries.Empty()) return line;
  const RegFileSection& last = entries.sections().back();
  line = last.line();
  last.ForEachValue([&line](const RegFileEntry& value) {
    line = value.line;
    return true;
  });
  return line;
}

}  // namespace

bool PlanImport(const RegFileEntries& entries, std::vector<ImportSection>* plan,
                ImportProblem* problem) {
  Planner planner;
  plan->clear();
  plan->reserve(entries.sections().size());
  for (const RegFileSection& section : entries.sections()) {
    plan->emplace_back();
    if (!planner.Plan(section, &plan->back(), problem)) return false;
  }
  return true;
}

ImportOutcome ApplyImport(const RegFileEntries& entries, const std::vector<ImportSection>& plan) {
  ImportOutcome outcome;
  platform::RegistryTransaction transaction;
  if (std::wstring problem = transaction.Problem(); !problem.empty()) {
    outcome.failure =
        ImportProblem{FirstLine(entries), "cannot change the registry: " + Printable(problem)};
    return outcome;
  }
  const std::vector<RegFileSection>& sections = entries.sections();
  for (size_t i = 0; i < sections.size(); ++i) {
    int line = sections[i].line();
    std::string reason = TakeKeyStep(transaction, sections[i], plan[i]);
    if (reason.empty() && sections[i].valueCount() != 0) {
      reason = TakeValues(transaction, sections[i], plan[i], &line);
    }
    if (reason.empty()) continue;
    outcome.failure = ImportProblem{line, reason};
    platform::TransactionUndo undo = transaction.Undo();
    outcome.changesUndone = undo.undone;
    for (const std::wstring& left : undo.notUndone) outcome.notUndone.push_back(Printable(left));
    return outcome;
  }
  if (!transaction.Commit()) {
    outcome.failure =
        ImportProblem{LastLine(entries),
                      std::string("cannot record the import as made: ") + std::strerror(errno)};
    return outcome;
  }
  outcome.applied = true;
  return outcome;
}

int ApplyAllOrNothing(const RegFileEntries& entries, const std::string& file, std::ostream& out,
                      std::ostream& err) {
  auto where = [&file](const ImportProblem& problem) {
    return file.empty() ? std::string() : file + ": line " + std::to_string(problem.line) + ": ";
  };
  std::vector<ImportSection> plan;
  ImportProblem problem;
  if (!PlanImport(entries, &plan, &problem)) {
    err << "ERROR: " << where(problem) << problem.reason << "; nothing was changed.\n";
    return kExitFailed;
  }
  ImportOutcome outcome = ApplyImport(entries, plan);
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
