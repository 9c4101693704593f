/*
 * Turns parsed registry-file entries into writes that either all stand or are taken back as far as
 * possible. ApplyAllOrNothing hands the entries to PlanImport, where one Planner walks them in
 * file order over a tree held in memory and fills an ImportStep for each, writing nothing.
 * ApplyImport then goes through the steps: Remember records what a step will replace, Take
 * performs it, and the first failure sends the records to Revert, last one first. A step rests on
 * the state left by those before it, so the steps must be applied whole and in order.
 */
#include "registry/reg_import.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "common/text_checks.h"
#include "common/value_format.h"
#include "common/value_reader.h"
#include "platform/key_path_components.h"
#include "platform/name_folding.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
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

// Holds one tree for the whole import and changes it as entries are planned, so they must come in
// file order. A call that fails may already have added some keys of its path; PlanImport then
// plans nothing further with it.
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

  // Copies the entry into the step; the branches then replace the key path and value name with the
  // stored spellings where they exist. After false the step may be half filled and must not be
  // applied.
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
  // Deleting what is not there succeeds: the step keeps `present` false, and Remember and Take
  // pass over it.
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
    // Removing a key changes its parent as well, so both are checked, the parent first.
    if (reason->empty()) *reason = AccessProblem(found->second.get());
    if (!reason->empty()) return false;
    // The planned subtree goes with its key and `found` is invalid from here on, so the stored
    // path has to be copied before. A later [KEY] line of the same name makes a fresh, empty key.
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
    // The stored spelling wins: with "Path" there and "PATH" in the file, the step names "Path",
    // and Remember and Take work on that value. A spelling planned by an earlier line counts as
    // stored too.
    if (step->present) step->valueName = value->second;
    if (entry.kind == Kind::kDeleteValue) {
      // A missing value needs no write, so the key is not checked for access.
      if (!step->present) return true;
      *reason = AccessProblem(key);
      if (!reason->empty()) return false;
      key->values.erase(value);
      return true;
    }
    std::wstring problem = platform::NameProblem(entry.valueName, /*isValue=*/true);
    // A value already there is not tested against the subkeys, since replacing it adds no new
    // name.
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
    // Recorded so that later lines see it: after "A" is set, a line deleting "a" finds it and
    // becomes a deletion of "A".
    if (!step->present) key->values.emplace(std::move(folded), entry.valueName);
    return true;
  }

  // Owns the planned keys; a pointer from Find is good until PlanKeyDeletion erases that key or
  // one above it.
  PlannedKey root_;
};

// What one applied step replaced, and how to put it back.
struct Undo {
  enum class Action { kDeleteKey, kDeleteValue, kSetValue, kRestoreTree };
  Action action = Action::kDeleteKey;
  std::wstring keyPath;
  NamedValue value;  // kSetValue: the value as it was; kDeleteValue: its name
  // kRestoreTree: the keys with their values, in the order WalkKeyTree gave them, which Revert
  // follows again.
  std::vector<std::pair<std::wstring, std::vector<platform::ListedValue>>> tree;
};

bool SetValue(const std::wstring& keyPath, const std::wstring& name, uint32_t type,
              const std::vector<uint8_t>& bytes) {
  platform::RegistryKey key = platform::RegistryKey::Open(keyPath, platform::KeyAccess::kWrite);
  return key && key.SetValue(name, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Puts back one change; false when it could not.
bool Revert(const Undo& undo) {
  switch (undo.action) {
    case Undo::Action::kDeleteKey:
      return platform::DeleteKeyTree(undo.keyPath);
    case Undo::Action::kDeleteValue: {
      // The result is not looked at, because the step being undone may have failed before the
      // value was written. What counts is that the value is absent afterwards, or that its key
      // cannot be opened.
      platform::DeleteValue(undo.keyPath, undo.value.name);
      platform::RegistryKey key =
          platform::RegistryKey::Open(undo.keyPath, platform::KeyAccess::kRead);
      return !key ||
             key.QueryValue(undo.value.name, nullptr, 0).status == platform::QueryStatus::kAbsent;
    }
    case Undo::Action::kSetValue:
      return SetValue(undo.keyPath, undo.value.name, undo.value.type, undo.value.data);
    case Undo::Action::kRestoreTree: {
      bool all = true;
      for (const auto& [path, values] : undo.tree) {
        if (!platform::CreateKey(path)) {
          // The values of this key are skipped, but the rest of the tree is still tried, so that
          // as much as possible comes back.
          all = false;
          continue;
        }
        for (const platform::ListedValue& value : values) {
          // SetValue stands before `&& all` so that it still runs after an earlier failure; the
          // other way round, one failure would skip the values after it.
          all = SetValue(path, value.name, value.type, value.data) && all;
        }
      }
      return all;
    }
  }
  return false;
}

// Words what is left over once Revert has returned false. For an overwritten or deleted value the
// old type and data are spelled out, since the record holding them is gone when ApplyImport
// returns.
std::string Describe(const Undo& undo) {
  switch (undo.action) {
    case Undo::Action::kDeleteKey:
      return "the new key " + FullKeyName(undo.keyPath) + " remains";
    case Undo::Action::kDeleteValue:
      return ValueOf(undo.keyPath, undo.value.name) + " as the file set it remains";
    case Undo::Action::kSetValue:
      return ValueOf(undo.keyPath, undo.value.name) + " could not be put back (it was " +
             TypeName(undo.value.type) + " " + FormatData(undo.value.type, undo.value.data) + ")";
    case Undo::Action::kRestoreTree:
      return "the deleted key " + FullKeyName(undo.keyPath) + " could not be put back whole";
  }
  return std::string();
}

// Reads what a step is about to replace. False, with a reason, when it
// cannot be kept (a damaged value, a tree that cannot be read whole): then
// the step is not taken.
bool Remember(const ImportStep& step, std::vector<Undo>* undo, std::string* reason) {
  switch (step.kind) {
    case Kind::kCreateKey:
      // Without a new key there is no record: undoing must not delete a key that was there before.
      if (!step.firstNewKey.empty()) {
        undo->push_back(Undo{Undo::Action::kDeleteKey, step.firstNewKey, {}, {}});
      }
      return true;
    case Kind::kDeleteKey: {
      if (!step.present) return true;
      Undo saved{Undo::Action::kRestoreTree, step.keyPath, {}, {}};
      std::string damaged;
      bool walked = platform::WalkKeyTree(
          step.keyPath,
          [&](const std::wstring& path, const std::vector<platform::ListedValue>& values) {
            for (const platform::ListedValue& value : values) {
              // The first unreadable value is kept for the message; the walk itself goes on.
              if (!value.readable && damaged.empty()) damaged = ValueOf(path, value.name);
            }
            saved.tree.emplace_back(path, values);
          });
      if (!walked || !damaged.empty()) {
        *reason = "cannot delete " + FullKeyName(step.keyPath) + ": " +
                  (walked ? damaged + " cannot be read, so it could not be put back"
                          : std::string("its tree cannot be read whole") +
                                KeyFailureReason(step.keyPath, false));
        return false;
      }
      // Recorded before anything is deleted, so that a deletion that stops halfway can be put back
      // too.
      undo->push_back(std::move(saved));
      return true;
    }
    case Kind::kSetValue:
    case Kind::kDeleteValue: {
      platform::RegistryKey key =
          platform::RegistryKey::Open(step.keyPath, platform::KeyAccess::kRead);
      std::optional<NamedValue> old = key ? ReadValue(key, step.valueName) : std::nullopt;
      // Asked apart from the read, since an empty `old` alone does not tell a value that is not
      // there from one that cannot be read. Only the second stops the import.
      bool absent = !key || key.QueryValue(step.valueName, nullptr, 0).status ==
                                platform::QueryStatus::kAbsent;
      if (!old && !absent) {
        *reason = ValueOf(step.keyPath, step.valueName) +
                  " cannot be read (damaged?), so replacing it could not be undone";
        return false;
      }
      if (old) {
        // Revert and Describe take the name from the record, so it gets the step's spelling.
        old->name = step.valueName;
        undo->push_back(Undo{Undo::Action::kSetValue, step.keyPath, std::move(*old), {}});
      } else if (step.kind == Kind::kSetValue) {
        // Nothing was there, so undoing means deleting. A kDeleteValue step that finds nothing
        // needs no record.
        undo->push_back(
            Undo{Undo::Action::kDeleteValue, step.keyPath, {step.valueName, 0, {}}, {}});
      }
      return true;
    }
  }
  return true;
}

// The platform's reason for a failed write, else what the system said
// (a full disk is no problem of the key's).
std::string WriteFailureReason(const std::wstring& keyPath, const std::wstring* valueName,
                               int error) {
  std::wstring problem = platform::KeyProblem(keyPath, true);
  if (problem.empty() && valueName != nullptr) {
    problem = platform::EntryProblem(keyPath, *valueName, true);
  }
  // The system's message is used only when neither the key nor the value explains the failure, and
  // only if an error code was set.
  if (problem.empty() && error != 0) return std::string(": ") + std::strerror(error);
  return ReasonSuffix(problem);
}

// Takes one step; a reason when the registry refused it.
std::string Take(const ImportStep& step) {
  // Cleared so that a code left by an earlier call is not given as the reason when this step fails
  // without setting one.
  errno = 0;
  switch (step.kind) {
    case Kind::kCreateKey: {
      if (platform::CreateKey(step.keyPath)) return std::string();
      // Saved at once, because building the message makes further calls that can change errno.
      const int error = errno;
      return "cannot create " + FullKeyName(step.keyPath) +
             WriteFailureReason(step.keyPath, nullptr, error);
    }
    case Kind::kDeleteKey:
      if (!step.present || platform::DeleteKeyTree(step.keyPath)) return std::string();
      return "cannot delete " + FullKeyName(step.keyPath) + " whole" +
             KeyFailureReason(step.keyPath, true);
    case Kind::kDeleteValue:
      if (!step.present || platform::DeleteValue(step.keyPath, step.valueName))
        return std::string();
      return "cannot delete " + ValueOf(step.keyPath, step.valueName) +
             KeyFailureReason(step.keyPath, true);
    case Kind::kSetValue: {
      if (SetValue(step.keyPath, step.valueName, step.type, step.bytes)) return std::string();
      const int error = errno;
      return "cannot set " + ValueOf(step.keyPath, step.valueName) +
             WriteFailureReason(step.keyPath, &step.valueName, error);
    }
  }
  return std::string();
}

}  // namespace

// After false, `steps` still holds the entries before the bad one, so it is to be used only when
// this returns true. `problem` is written only on failure.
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
  // Records in the order the steps were taken. Going back in reverse matters where steps build on
  // each other: if the file deletes key X, makes it again and a later step fails, the new X must
  // go before the old tree is restored, or deleting it would take the restored tree away.
  std::vector<Undo> undo;
  for (const ImportStep& step : steps) {
    std::string reason;
    // A refusal by Remember leaves `reason` set and skips Take, so this step writes nothing, yet
    // the steps before it are still undone.
    if (Remember(step, &undo, &reason)) reason = Take(step);
    if (reason.empty()) continue;
    outcome.failure = ImportProblem{step.line, reason};
    // The failed step itself may have changed part of what it touched
    // (a tree deleted in part, keys made on the way): its record is last.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      if (Revert(*it)) {
        // Counts records, not steps: deleting a missing value adds none, while the failed step's
        // own record counts even if that step wrote nothing.
        ++outcome.changesUndone;
      } else {
        // Undoing goes on past a failure, so older changes still get their turn.
        outcome.notUndone.push_back(Describe(*it));
      }
    }
    return outcome;
  }
  outcome.applied = true;
  return outcome;
}

int ApplyAllOrNothing(const std::vector<RegFileEntry>& entries, const std::string& file,
                      std::ostream& out, std::ostream& err) {
  // Without a file name a line number would mean nothing to the user, so the message gets no
  // prefix.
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
    // Zero when there was no record to put back, as when Remember refuses the very first step.
    err << (outcome.changesUndone == 0
                ? "; nothing was changed.\n"
                : "; what had been changed before it was put back, so nothing was changed.\n");
    return kExitFailed;
  }
  err << "; putting back what had been changed failed, so the registry is left changed:\n";
  for (const std::string& left : outcome.notUndone) err << "  " << left << "\n";
  return kExitFailed;
}

}  // namespace zorvamx::tools
