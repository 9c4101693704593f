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

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "registry/reg_file.h"

namespace zorvamx::tools {

// How one section will be applied: its key path in the spelling already
// stored where the key exists, and for a new key the topmost key the
// section makes, which undoing it deletes. The values are the file's own,
// not copied; only a name stored in another spelling is kept here.
struct ImportSection {
  std::wstring keyPath;
  std::wstring firstNewKey;                  // create: empty when the key exists already
  bool present = false;                      // delete: the key is there to delete
  std::map<size_t, std::wstring> respelled;  // value's index -> its stored name
};

struct ImportProblem {
  int line = 0;
  std::string reason;
};

// A plan for each section, or the first problem found.
bool PlanImport(const RegFileEntries& entries, std::vector<ImportSection>* plan,
                ImportProblem* problem);

struct ImportOutcome {
  bool applied = false;
  ImportProblem failure;               // when not applied: the entry that failed
  size_t changesUndone = 0;            // changes made and put back
  std::vector<std::string> notUndone;  // what could not be put back, in words
};

ImportOutcome ApplyImport(const RegFileEntries& entries, const std::vector<ImportSection>& plan);

// Plans and applies `entries`, printing the outcome; the exit code. `file`
// names where the entries came from (their lines are named after it), or
// is empty when they were made by a command (copy).
int ApplyAllOrNothing(const RegFileEntries& entries, const std::string& file, std::ostream& out,
                      std::ostream& err);

}  // namespace zorvamx::tools
