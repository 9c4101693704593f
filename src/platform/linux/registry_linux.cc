// Linux only: the registry stand-in. Keys as folders below the root folder
// (see key_path_linux.h), values as files (value_file_linux.h), change
// requests through inotify (change_notifier_linux.h).
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/change_signal.h"
#include "platform/linux/change_notifier_linux.h"
#include "platform/linux/folder_identity_linux.h"
#include "platform/linux/folder_lock_linux.h"
#include "platform/linux/folder_names_linux.h"
#include "platform/linux/key_path_linux.h"
#include "platform/linux/staging_folder_linux.h"
#include "platform/linux/unique_fd_linux.h"
#include "platform/linux/value_file_linux.h"
#include "platform/linux/value_text_linux.h"

namespace zorvamx::platform {

using standin::FolderIdentity;

struct RegistryKey::Impl {
  FolderIdentity identity;
  KeyAccess access = KeyAccess::kRead;

  // Change requests: the watch lives from the first request that made one
  // to the handle's end.
  std::mutex watchMutex;
  std::unique_ptr<standin::KeyWatch> watch;
  std::atomic<int> changeRequestError{0};

  // Where the folder was found: the root folder and the path below it.
  std::string root;
  std::string relative;
  // The folder's path in its stored spelling.
  std::string FolderPath() const { return relative.empty() ? root : root + '/' + relative; }

  // The folder for reading and writing values: the one Open found, kept.
  // An open descriptor holds back the kernel's deletion event of a watched
  // folder, so a handle whose first use is a change request lets it go, and
  // opens it again should it read or write later. Released when the folder
  // is found deleted.
  std::mutex valuesMutex;
  standin::UniqueFd valuesFolder;
  bool valuesFolderGone = false;
  bool valuesUsed = false;  // read or written through this handle

  // The key's folder, closed when it is gone or is another key's now.
  standin::UniqueFd OpenFolder() const {
    standin::UniqueFd rootFd = standin::OpenRootFolder(root);
    if (!rootFd) return rootFd;
    standin::UniqueFd fd = standin::OpenFolderBelow(rootFd.get(), relative);
    FolderIdentity now;
    if (fd && (!FolderIdentity::Of(fd.get(), &now) || !(now == identity))) fd.reset();
    return fd;
  }

  // The kept folder for values; -1 once it is gone. valuesMutex held.
  int ValuesFolder() {
    valuesUsed = true;
    if (!valuesFolder && !valuesFolderGone) {
      valuesFolder = OpenFolder();
      valuesFolderGone = !valuesFolder;
    }
    return valuesFolder.get();
  }

  // Reads value `name` (UTF-8): its exact spelling first, another only when
  // that is not there. valuesMutex held.
  standin::ReadResult Read(const std::string& name, standin::StoredValue* value) {
    int fd = ValuesFolder();
    if (fd < 0) return standin::ReadResult::kUnreadable;
    std::string fileName = standin::NameToFileName(name, /*isValue=*/true);
    standin::ReadResult result = standin::ReadValueFile(fd, fileName, value);
    if (result != standin::ReadResult::kNoValue) return result;
    switch (standin::FindOtherSpelling(fd, name, &fileName)) {
      case standin::OtherSpelling::kFound:
        return standin::ReadValueFile(fd, fileName, value);
      case standin::OtherSpelling::kAbsent:
        return standin::ReadResult::kNoValue;
      case standin::OtherSpelling::kGone:
        break;
    }
    ReleaseDeletedFolder();
    return standin::ReadResult::kUnreadable;
  }

  // Where value `name` (UTF-8) is stored: `*found` tells whether
  // `*fileName` holds the file of an existing value, in its exact spelling
  // or another. False when the value cannot be written: the folder is gone,
  // or a subkey of that exact spelling takes the file name. valuesMutex
  // held.
  bool FindValueFile(const std::string& name, std::string* fileName, bool* found) {
    *found = false;
    int fd = ValuesFolder();
    if (fd < 0) return false;
    std::string exact = standin::NameToFileName(name, /*isValue=*/true);
    struct stat st;
    if (fstatat(fd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) return false;
      if (S_ISREG(st.st_mode)) {
        *fileName = std::move(exact);
        *found = true;
        return true;
      }
    }
    switch (standin::FindOtherSpelling(fd, name, fileName)) {
      case standin::OtherSpelling::kFound:
        *found = true;
        return true;
      case standin::OtherSpelling::kAbsent:
        return true;
      case standin::OtherSpelling::kGone:
        break;
    }
    ReleaseDeletedFolder();
    return false;
  }

  // The kept folder has been deleted: let the kernel finish with it (and
  // deliver its deletion event). valuesMutex held.
  void ReleaseDeletedFolder() {
    valuesFolder.reset();
    valuesFolderGone = true;
  }
};

void RegistryKey::ImplDeleter::operator()(Impl* impl) const noexcept { delete impl; }

RegistryKey RegistryKey::Open(std::wstring_view path, KeyAccess access) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) return RegistryKey();
  ImplPtr impl(new Impl());
  impl->root = standin::RegistryRootFolder();
  standin::UniqueFd fd = standin::OpenKeyFolder(impl->root, names, &impl->relative);
  if (!fd) return RegistryKey();
  // Follows the folder's permissions for the real user, the way the
  // registry follows a key's access list; asked of the folder that was
  // opened, not of a path that may name another by now.
  int mode = access == KeyAccess::kRead ? (R_OK | X_OK) : (W_OK | X_OK);
  if (faccessat(fd.get(), "", mode, AT_EMPTY_PATH) != 0) return RegistryKey();
  if (!FolderIdentity::Of(fd.get(), &impl->identity)) return RegistryKey();
  impl->access = access;
  impl->valuesFolder = std::move(fd);
  return RegistryKey(std::move(impl));
}

ValueQuery RegistryKey::QueryValue(std::wstring_view name, void* data, uint32_t capacity) const {
  ValueQuery result;
  if (impl_ == nullptr || impl_->access != KeyAccess::kRead) return result;
  std::string utf8;
  if (!standin::NameToUtf8(name, &utf8)) return result;
  standin::StoredValue value;
  standin::ReadResult read;
  {
    std::lock_guard<std::mutex> lock(impl_->valuesMutex);
    read = impl_->Read(utf8, &value);
  }
  if (read == standin::ReadResult::kNoValue) result.status = QueryStatus::kAbsent;
  if (read != standin::ReadResult::kRead) return result;
  uint32_t stored = static_cast<uint32_t>(value.data.size());
  result.size = stored;
  if (data != nullptr && stored > capacity) {
    result.status = QueryStatus::kMoreData;
    return result;
  }
  if (data != nullptr && stored > 0) std::memcpy(data, value.data.data(), stored);
  result.status = QueryStatus::kOk;
  result.type = value.type;
  return result;
}

bool RegistryKey::SetValue(std::wstring_view name, uint32_t type, const void* data,
                           uint32_t size) const {
  if (impl_ == nullptr || impl_->access != KeyAccess::kWrite) return false;
  if (size > standin::kMaxValueBytes || (size > 0 && data == nullptr)) return false;
  std::string utf8;
  if (!standin::NameToUtf8(name, &utf8)) return false;
  std::string text = standin::FormatValue(type, static_cast<const uint8_t*>(data), size);
  std::lock_guard<std::mutex> lock(impl_->valuesMutex);
  int fd = impl_->ValuesFolder();
  if (fd < 0) return false;
  std::shared_ptr<const standin::UniqueFd> staging = standin::StagingFolder(impl_->root);
  const int stagingFd = staging != nullptr ? staging->get() : -1;
  // Under the folder's lock, so that no writer makes the name in another
  // spelling meanwhile, and a writer that compares before it writes sees
  // no write in between. An existing value keeps its spelling, whatever
  // case the caller uses.
  standin::FolderLock folderLock(fd);
  if (!folderLock.Held()) {
    errno = folderLock.Error();
    return false;
  }
  std::string fileName;
  bool found = false;
  if (!impl_->FindValueFile(utf8, &fileName, &found)) return false;
  if (found) {
    switch (standin::WriteValueFile(fd, stagingFd, fileName, text, standin::Placement::kReplace)) {
      case standin::WriteResult::kWritten:
        return true;
      case standin::WriteResult::kFailed:
        return false;
      case standin::WriteResult::kNotReplaced:
        break;  // deleted meanwhile, or no swap on this file system: made below
    }
  } else {
    fileName = standin::NameToFileName(utf8, /*isValue=*/true);
  }
  return standin::WriteValueFile(fd, stagingFd, fileName, text, standin::Placement::kCreate) ==
         standin::WriteResult::kWritten;
}

bool RegistryKey::RequestChangeNotification(ChangeSignal& signal) const {
  if (impl_ == nullptr) return false;
  int error = 0;
  if (impl_->access != KeyAccess::kRead) {
    error = EACCES;
  } else {
    std::lock_guard<std::mutex> lock(impl_->watchMutex);
    // A handle opened before this process was forked: its watch is the
    // parent's, and the child makes its own, reporting at once what it may
    // have missed meanwhile.
    bool inherited = impl_->watch != nullptr && impl_->watch->Inherited();
    if (inherited) impl_->watch.reset();
    if (impl_->watch == nullptr) {
      {
        std::lock_guard<std::mutex> valuesLock(impl_->valuesMutex);
        if (!impl_->valuesUsed) impl_->valuesFolder.reset();
      }
      // By the path: a descriptor's own path would need /proc.
      // The root folder has no key above it to say that it went.
      impl_->watch = standin::KeyWatch::Create(
          impl_->FolderPath(), /*watchParent=*/!impl_->relative.empty(),
          [this] {
            // Only compared, never opened, so one call will do; a link in
            // place of the folder is not followed.
            FolderIdentity now;
            return FolderIdentity::OfPath(impl_->FolderPath(), &now) && now == impl_->identity;
          },
          &error);
    }
    if (impl_->watch != nullptr && inherited) impl_->watch->AssumeChanged();
    if (impl_->watch == nullptr && error == 0) error = EIO;  // never left unexplained
    if (impl_->watch != nullptr && !impl_->watch->Request(signal.impl())) error = ENOENT;
  }
  impl_->changeRequestError.store(error);
  return error == 0;
}

// A key's watch lives as long as its handle, and the kernel queues what
// happens between two requests (change_notifier_linux.h).
bool RegistryKey::ChangesBetweenRequestsKept() noexcept { return true; }

int RegistryKey::ChangeRequestError() const noexcept {
  return impl_ == nullptr ? EBADF : impl_->changeRequestError.load();
}

}  // namespace zorvamx::platform
