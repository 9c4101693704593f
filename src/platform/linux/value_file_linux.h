// Linux only: registry values of the stand-in as small text files, one per
// value (the text is described at the top of value_text_linux.cc, how the
// files are written at the top of value_file_linux.cc).
#pragma once

#include <string>

#include "platform/linux/value_text_linux.h"

namespace zorvamx::platform::standin {

enum class ReadResult {
  kRead,
  kNoValue,     // nothing there, or something that is no regular file
  kUnreadable,  // a regular file that cannot be read or is malformed
};

// The text of the value file `fileName` in the folder `dirFd` as it is,
// for comparing (ReadValueFile, unparsed).
ReadResult ReadValueText(int dirFd, const std::string& fileName, std::string* text);

// Reads the value file `fileName` in the folder `dirFd`: one open that
// never blocks and follows no link, then one read when it is a regular file.
// A FIFO, device, folder or link is no value.
ReadResult ReadValueFile(int dirFd, const std::string& fileName, StoredValue* value);

// How WriteValueFile puts a value's new file in place.
enum class Placement {
  kReplace,  // only over the file that is there, swapped in at once (never makes a name)
  kCreate,   // made or replaced; the caller holds the folder's lock (folder_lock_linux.h)
};

enum class WriteResult {
  kWritten,
  kNotReplaced,  // kReplace: no file of that name any more, or the file system cannot swap
  kFailed,
};

// Writes `text` to a new temporary file in the staging folder `stagingFd`
// (-1: none; see staging_folder_linux.h) and moves it onto `fileName` in
// the folder `dirFd`, so that a reader sees either the old or the new value
// and a watch on the folder sees only the value's own name. Where the
// staging folder cannot be used (another mount, gone) the temporary file is
// made in the folder itself. Temporary files are named
// ".tmp-<pid namespace>-<pid>-<start time>-<n>", so that one left by a
// writer that was killed can be told from one being written.
WriteResult WriteValueFile(int dirFd, int stagingFd, const std::string& fileName,
                           const std::string& text, Placement placement);

}  // namespace zorvamx::platform::standin
