// Linux only: which value names a key's folder holds, remembered for the
// whole process, so that reading a value that is absent costs no scan of the
// folder each time (a folder of 200,000 files takes tens of milliseconds to
// scan). A remembered folder is kept current by an inotify watch of the
// names' own, on one instance per process that is never polled and that
// the notifier pool's fork handlers hold across fork (notifier_pool_linux.h):
// every name the watch reports is looked at again before the next lookup,
// so nothing the folder's time stamps would hide (two changes within one
// tick of a coarse file-system clock) can hide here. Without a watch (no
// /proc, inotify refused) the folder is scanned at each lookup.
#pragma once

#include <string>
#include <string_view>

namespace zorvamx::platform::standin {

enum class OtherSpelling {
  kFound,   // `fileName` holds the value's file
  kAbsent,  // no value of that name in any case
  kGone,    // the folder has been deleted
};

// Looks up the value `name` (UTF-8) in the folder `dirFd` case-
// insensitively, for when its exact spelling is not there.
OtherSpelling FindOtherSpelling(int dirFd, std::string_view name, std::string* fileName);

}  // namespace zorvamx::platform::standin
