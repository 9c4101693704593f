// Linux only: the folder where this user's writers make the temporary files
// of their value writes, ".staging-<effective uid>" in the root folder, so
// that no key's watch sees them. It is this user's own, mode 0700: nobody
// else can put anything in it or take what is in it away, so a temporary
// file is still the writer's own when it is renamed into a key's folder.
// One that is a link, that another user owns or that others may change is
// refused; writes then make their temporary files in the key's own folder.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/unique_fd_linux.h"

namespace zorvamx::platform::standin {

// Its name in the root folder (a name that no key can have: key names that
// start with "." are escaped).
std::string StagingFolderName();

// The staging folder below the root folder `root`, made when missing and
// kept for the process; null when there is none that can be trusted. The
// first writer of a process to use it removes what killed writers left in
// it, and undoes or finishes their journals (change_journal_linux.h).
std::shared_ptr<const UniqueFd> StagingFolder(const std::string& root);

}  // namespace zorvamx::platform::standin
