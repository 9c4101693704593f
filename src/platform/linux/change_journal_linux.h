// Linux only: the journal that makes a change of many values and keys (an
// import) whole even when its writer is killed. It lives in the writer's
// staging folder (staging_folder_linux.h) as ".journal-<writer>-<n>", and
// each record is written before the change it tells of: a value's file
// text before and after, a key folder made, a key folder moved aside (a
// deleted tree, hidden under a "." name in its parent until the change is
// whole). Once every change is made a commit record follows; then the
// hidden trees are removed and the journal with them.
//
// A journal whose writer has ended is taken over by the next writer of
// that user as it first uses the staging folder: undone when it holds no
// commit record, finished when it does. Undoing compares under each key's
// lock: a value another writer changed since it was written here is left
// as they set it. Readers never look at journals.
//
// Records go to the file as they are made (journal_records_linux.h) and
// are read back from it to undo or finish, so that the journal holds no
// value's text in memory: a change of any size costs its writer the few
// values at hand. A record is whole in the file (written, not synced: the
// journal outlasts a killed writer, not a power loss, as the values do)
// before the change it tells of is made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/journal_records_linux.h"
#include "platform/linux/unique_fd_linux.h"

namespace zorvamx::platform::standin {

// A value's file before and after the change; absent: no such value.
struct JournalValue {
  std::string fileName;
  bool before = false;
  std::string beforeText;
  bool after = false;
  std::string afterText;
};

// What undoing could not put back. Folders are "/"-separated file names
// below the root.
struct NotPutBack {
  enum class Kind {
    kValueChangedSince,  // another writer changed the value: left as they set it
    kValue,              // could not be written back
    kFolderLeft,         // a folder made by the change stays (not empty)
    kTreeNotBack,        // a deleted tree could not be moved back
  };
  Kind kind = Kind::kValue;
  std::string folder;
  std::string fileName;
};

struct UndoOutcome {
  size_t undone = 0;  // changes that were made and are put back
  std::vector<NotPutBack> notPutBack;
};

class ChangeJournal {
 public:
  ChangeJournal() = default;
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;
  ~ChangeJournal();

  // Makes the journal in the staging folder `stagingFd` for the tree in the
  // root folder `rootFd` (both kept open by the caller). False (errno set)
  // when it cannot be made: then nothing may be changed.
  bool Start(int rootFd, int stagingFd);

  // Each before the change it records; false (errno set) when the record
  // cannot be written, and then the change must not be made.
  bool MadeFolder(const std::string& folder);
  // A group of values of the folder, in one write where it is small.
  bool ChangedValues(const std::string& folder, const std::vector<JournalValue>& values);
  // The tree `folder` is moved to `hiddenName` in the same parent.
  bool MovedFolder(const std::string& folder, const std::string& hiddenName);

  // Every change is made: removes the moved trees and the journal. False
  // when the commit record cannot be written: then all is undone.
  bool Commit();
  // Undoes every recorded change, newest first, and removes the journal.
  UndoOutcome Undo();

 private:
  int rootFd_ = -1;
  int stagingFd_ = -1;
  std::string name_;
  UniqueFd fd_;
  uint64_t size_ = 0;  // the bytes of its whole records

  // Writes the records `add` gives; when that fails, cuts the file back to
  // its whole records.
  bool Append(const std::function<void(JournalAppender&)>& add);
};

// A "." name for a tree moved aside, unique to this writer.
std::string HiddenTreeName();

// Undoes or finishes the journals of this user's writers that have ended,
// in the staging folder `stagingFd` of the root folder `rootFd`.
void TakeOverEndedJournals(int rootFd, int stagingFd);

}  // namespace zorvamx::platform::standin
