// A scratch area is a fresh root folder of its own, announced to this
// process and its children through ZORVAMX_REGISTRY_ROOT. Scratch areas
// restore the previous variable when they go, so nested ones must end in
// reverse order (as scopes do).
#include "platform/tooling/scratch_registry.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/registry_root_variable.h"
#include "platform/tooling/registry_admin.h"

namespace zorvamx::platform {

namespace {

// The variable's value before each live scratch area set it.
std::mutex savedMutex;
std::map<const ScratchRegistry*, std::optional<std::string>>& SavedRoots() {
  static auto* saved = new std::map<const ScratchRegistry*, std::optional<std::string>>();
  return *saved;
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP) {
    rmdir(path);
  } else {
    unlink(path);
  }
  return 0;
}

}  // namespace

ScratchRegistry::ScratchRegistry() {
  const char* temp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(temp != nullptr && temp[0] != '\0' ? temp : "/tmp") + "/zorvamx-registry-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    std::perror("zorvamx scratch registry: mkdtemp");
    std::abort();
  }
  // An unprivileged child process must be able to read the area.
  chmod(pattern.c_str(), 0755);
  rootFolder_ = pattern;
  {
    std::lock_guard<std::mutex> lock(savedMutex);
    const char* previous = std::getenv(kRegistryRootVariable);
    SavedRoots()[this] = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
  }
  setenv(kRegistryRootVariable, pattern.c_str(), /*overwrite=*/1);
  static std::atomic<int> count{0};
  base_ = L"SOFTWARE\\ZorvamxTest-" + std::to_wstring(getpid()) + L"-" + std::to_wstring(++count);
  if (!CreateKey(base_)) {
    std::fprintf(stderr, "zorvamx scratch registry: cannot create its base key in %s\n",
                 pattern.c_str());
    std::abort();
  }
}

ScratchRegistry::~ScratchRegistry() {
  // Tracked keys lie inside the area's own root and go with it.
  nftw(rootFolder_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  std::optional<std::string> previous;
  {
    std::lock_guard<std::mutex> lock(savedMutex);
    auto found = SavedRoots().find(this);
    if (found != SavedRoots().end()) {
      previous = found->second;
      SavedRoots().erase(found);
    }
  }
  if (previous) {
    setenv(kRegistryRootVariable, previous->c_str(), 1);
  } else {
    unsetenv(kRegistryRootVariable);
  }
}

bool ScratchRegistry::KeepsChangeBetweenRequests() { return true; }

}  // namespace zorvamx::platform
