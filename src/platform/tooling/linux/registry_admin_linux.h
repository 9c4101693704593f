// Linux only: the parts of the stand-in's key administration that the
// tooling's transactions share with registry_admin_linux.cc.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zorvamx::platform::standin {

// The root folder, made when missing: the private /tmp fallback mode 0700
// (and checked again once made), any other with its parents. Empty when
// refused.
std::string MadeRoot();

// Creates the key at `path` and any missing parent keys, calling
// `beforeMaking(folder)` (its path below the root in file names) before
// each folder is made; it stops (false) when that returns false. True when
// the key exists afterwards.
bool CreateKeyFolders(std::wstring_view path,
                      const std::function<bool(const std::string& folder)>& beforeMaking);

// Checks the whole tree of the key `keyPath` (the folder `fileName` in
// `parentFd`, at `folderPath`) before anything is removed: the first part
// that cannot be deleted, in words, or empty.
std::wstring TreeProblem(int parentFd, const std::string& fileName, std::wstring_view keyPath,
                         const std::string& folderPath);

}  // namespace zorvamx::platform::standin
