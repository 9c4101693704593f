// Applying a parsed .reg file all or nothing.
//
// PlanImport checks every entry before anything is written, against the
// tree as the file's earlier entries would leave it: a key made by one line
// and a value of the same spelling set by a later one clash here as on disk,
// and a value deleted first no longer stands in the way of a subkey. Names
// are matched as the registry matches them (case-insensitively).
//
// ApplyImport then applies the entries as one RegistryTransaction
// (platform/tooling/registry_transaction.h): the values of one [key]
// section through one handle under the key's lock, each change journaled
// before it is made. When a write fails (a full disk, a folder made
// read-only meanwhile) the journal puts everything back newest first,
// leaving a value that another writer changed since as they set it; when
// the import is killed, the next writer of that user does the same.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "registry/reg_file.h"

namespace zorvamx::tools {

// One entry as it will be applied: the key path (and value name) in the
// spelling already stored where the key exists, and for a new key the
// topmost key the entry makes, which undoing it deletes.
struct ImportStep {
  RegFileEntry::Kind kind = RegFileEntry::Kind::kCreateKey;
  int line = 0;
  std::wstring keyPath;
  std::wstring valueName;
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  std::wstring firstNewKey;  // create: empty when the key exists already
  bool present = false;      // delete: the key or value is there to delete
};

struct ImportProblem {
  int line = 0;
  std::string reason;
};

// The steps, or the first problem found.
bool PlanImport(const std::vector<RegFileEntry>& entries, std::vector<ImportStep>* steps,
                ImportProblem* problem);

struct ImportOutcome {
  bool applied = false;
  ImportProblem failure;               // when not applied: the step that failed
  size_t changesUndone = 0;            // changes made and put back
  std::vector<std::string> notUndone;  // what could not be put back, in words
};

ImportOutcome ApplyImport(const std::vector<ImportStep>& steps);

// Plans and applies `entries`, printing the outcome; the exit code. `file`
// names where the entries came from (their lines are named after it), or
// is empty when they were made by a command (copy).
int ApplyAllOrNothing(const std::vector<RegFileEntry>& entries, const std::string& file,
                      std::ostream& out, std::ostream& err);

}  // namespace zorvamx::tools
