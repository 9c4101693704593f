// Linux only: which value names a key's folder holds, remembered for the
// whole process, so that reading a value that is absent costs no scan of the
// folder each time (a folder of 200,000 files takes milliseconds to scan).
#pragma once

#include <string>
#include <string_view>

namespace zorvamx::platform::standin {

enum class OtherSpelling {
  kFound,   // `file_name` holds the value's file
  kAbsent,  // no value of that name in any case
  kGone,    // the folder has been deleted
};

// Looks up the value `name` (UTF-8) in the folder `dir_fd` case-
// insensitively, for when its exact spelling is not there. Scans the folder
// only when it changed since the last scan (or a scan found a name with the
// same fold); a folder whose last change is too recent for its time stamp
// to tell a later one apart is not remembered.
OtherSpelling FindOtherSpelling(int dir_fd, std::string_view name, std::string* file_name);

}  // namespace zorvamx::platform::standin
