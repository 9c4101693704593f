// Keys as folders below the root folder (see key_path_linux.h), values as
// files (value_file_linux.h), change requests through inotify
// (change_notifier_linux.h).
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
#include "platform/linux/key_path_linux.h"
#include "platform/linux/value_file_linux.h"

namespace zorvamx::platform {

namespace {

// Which folder a descriptor refers to. A key deleted and made again is
// another key, as on Windows; file systems such as ext4 hand the freed
// inode number straight to the new folder, so its birth time (where the
// file system keeps one) tells the two apart.
struct FolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool has_birth = false;
  int64_t birth_seconds = 0;
  uint32_t birth_nanoseconds = 0;

  static bool Of(int fd, FolderIdentity* identity) {
    struct statx st;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0) return false;
    identity->device = (static_cast<uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
    identity->inode = st.stx_ino;
    identity->has_birth = (st.stx_mask & STATX_BTIME) != 0;
    identity->birth_seconds = st.stx_btime.tv_sec;
    identity->birth_nanoseconds = st.stx_btime.tv_nsec;
    return true;
  }

  bool operator==(const FolderIdentity& other) const {
    return device == other.device && inode == other.inode && has_birth == other.has_birth &&
           birth_seconds == other.birth_seconds && birth_nanoseconds == other.birth_nanoseconds;
  }
};

}  // namespace

struct RegistryKey::Impl {
  std::string folder;  // path in stored spelling, as found at Open
  FolderIdentity identity;
  KeyAccess access = KeyAccess::kRead;

  // Change requests: the watch lives from the first request that made one
  // to the handle's end.
  std::mutex watch_mutex;
  std::unique_ptr<standin::KeyWatch> watch;
  std::atomic<int> change_request_error{0};

  // The key's folder, or -1 when it is gone.
  int OpenFolder() const {
    int fd = standin::OpenFolder(folder);
    if (fd < 0) return -1;
    FolderIdentity now;
    if (!FolderIdentity::Of(fd, &now) || !(now == identity)) {
      close(fd);
      return -1;
    }
    return fd;
  }
};

using standin::FolderFd;

RegistryKey::RegistryKey() noexcept = default;
RegistryKey::RegistryKey(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

RegistryKey RegistryKey::Open(std::wstring_view path, KeyAccess access) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) return RegistryKey();
  auto impl = std::make_unique<Impl>();
  FolderFd fd(standin::OpenKeyFolder(standin::RegistryRootFolder(), names, &impl->folder));
  if (!fd.ok()) return RegistryKey();
  // Follows the folder's permissions for the real user, the way the
  // registry follows a key's access list.
  int mode = access == KeyAccess::kRead ? (R_OK | X_OK) : (W_OK | X_OK);
  if (::access(impl->folder.c_str(), mode) != 0) return RegistryKey();
  if (!FolderIdentity::Of(fd.get(), &impl->identity)) return RegistryKey();
  impl->access = access;
  return RegistryKey(std::move(impl));
}

bool RegistryKey::QueryValue(std::wstring_view name, uint32_t* type, void* data,
                             uint32_t* size) const {
  if (impl_ == nullptr || impl_->access != KeyAccess::kRead || size == nullptr) return false;
  std::string utf8;
  if (!standin::NameToUtf8(name, &utf8)) return false;
  FolderFd fd(impl_->OpenFolder());
  if (!fd.ok()) return false;
  std::string file_name;
  standin::StoredValue value;
  if (!standin::FindEntry(fd.get(), utf8, standin::EntryKind::kValue, &file_name) ||
      !standin::ReadValueFile(fd.get(), file_name, &value)) {
    return false;
  }
  uint32_t stored = static_cast<uint32_t>(value.data.size());
  if (data != nullptr && stored > *size) {
    *size = stored;  // what the caller would need
    return false;
  }
  if (data != nullptr && stored > 0) std::memcpy(data, value.data.data(), stored);
  *size = stored;
  if (type != nullptr) *type = value.type;
  return true;
}

bool RegistryKey::SetDword(std::wstring_view name, uint32_t value) const {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return SetValue(name, kRegDword, bytes, sizeof(bytes));
}

bool RegistryKey::SetValue(std::wstring_view name, uint32_t type, const void* data,
                           uint32_t size) const {
  if (impl_ == nullptr || impl_->access != KeyAccess::kWrite) return false;
  if (size > standin::kMaxValueBytes || (size > 0 && data == nullptr)) return false;
  std::string utf8;
  if (!standin::NameToUtf8(name, &utf8)) return false;
  FolderFd fd(impl_->OpenFolder());
  if (!fd.ok()) return false;
  // An existing value keeps its spelling, whatever case the caller uses.
  std::string file_name;
  if (!standin::FindEntry(fd.get(), utf8, standin::EntryKind::kValue, &file_name)) {
    file_name = standin::NameToFileName(utf8, /*is_value=*/true);
  }
  std::string text = standin::FormatValue(type, static_cast<const uint8_t*>(data), size);
  return standin::WriteValueFile(fd.get(), file_name, text);
}

bool RegistryKey::RequestChangeNotification(ChangeSignal& signal) const {
  if (impl_ == nullptr) return false;
  int error = 0;
  if (impl_->access != KeyAccess::kRead) {
    error = EACCES;
  } else {
    std::lock_guard<std::mutex> lock(impl_->watch_mutex);
    if (impl_->watch == nullptr) {
      // By the path: a descriptor's own path would need /proc.
      impl_->watch = standin::KeyWatch::Create(
          impl_->folder, [this] { return FolderFd(impl_->OpenFolder()).ok(); }, &error);
    }
    if (impl_->watch == nullptr && error == 0) error = EIO;  // never left unexplained
    if (impl_->watch != nullptr && !impl_->watch->Request(signal.impl())) error = ENOENT;
  }
  impl_->change_request_error.store(error);
  return error == 0;
}

int RegistryKey::ChangeRequestError() const noexcept {
  return impl_ == nullptr ? EBADF : impl_->change_request_error.load();
}

}  // namespace zorvamx::platform
