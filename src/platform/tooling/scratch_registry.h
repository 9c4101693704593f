// A private registry area for one test, removed again when the test ends.
// On POSIX it is a new root folder of its own (inherited by child processes
// through the environment); on Windows it is a unique key below SOFTWARE of
// the real registry, and the keys that the library itself uses are cleared
// before and after, with whatever was there kept aside and put back once the
// last scratch area of the process has gone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::platform {

class ScratchRegistry {
 public:
  ScratchRegistry();
  ~ScratchRegistry();
  ScratchRegistry(const ScratchRegistry&) = delete;
  ScratchRegistry& operator=(const ScratchRegistry&) = delete;

  // POSIX: the area's root folder (the stand-in's HKEY_LOCAL_MACHINE), in
  // UTF-8, for tests that look at its files. Windows: empty.
  const std::string& rootFolder() const { return rootFolder_; }

  // An existing, empty key unique to this scratch area, e.g.
  // "SOFTWARE\ZorvamxTest-1234-1".
  const std::wstring& base() const { return base_; }

  // Also delete the key tree at `path` when the scratch area goes away.
  void Track(std::wstring_view path) { tracked_.emplace_back(path); }

  // True when a change made between one signal and the next change request
  // is reported at that request (the Linux registry stand-in, Windows); false where
  // the system drops it (Wine 8).
  static bool KeepsChangeBetweenRequests();

 private:
  std::wstring base_;
  std::string rootFolder_;
  std::vector<std::wstring> tracked_;
};

}  // namespace zorvamx::platform
