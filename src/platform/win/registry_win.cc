#include "platform/registry.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/win/change_signal_win.h"
#include "platform/win/handle_win.h"
#include "platform/win/key_path_win.h"

namespace zorvamx::platform {

struct RegistryKey::Impl {
  explicit Impl(UniqueHkey key) noexcept : key(std::move(key)) {}

  UniqueHkey key;
  std::atomic<LONG> changeRequestError{ERROR_SUCCESS};
};

void RegistryKey::ImplDeleter::operator()(Impl* impl) const noexcept { delete impl; }

RegistryKey RegistryKey::Open(std::wstring_view path, KeyAccess access) {
  std::optional<std::wstring> win32Path = ToWin32KeyPath(path);
  if (!win32Path) return RegistryKey();
  // The library is a 64-bit DLL, so it sees the 64-bit view without any
  // KEY_WOW64 flag.
  REGSAM sam = access == KeyAccess::kRead ? KEY_READ : KEY_WRITE;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32Path->c_str(), 0, sam, &opened) != ERROR_SUCCESS) {
    return RegistryKey();
  }
  // Owned at once: an allocation failure below must not leak the key.
  UniqueHkey key(opened);
  return RegistryKey(ImplPtr(new Impl(std::move(key))));
}

ValueQuery RegistryKey::QueryValue(std::wstring_view name, void* data, uint32_t capacity) const {
  ValueQuery result;
  if (!impl_) return result;
  std::optional<std::wstring> win32Name = ToWin32Name(name);
  if (!win32Name) return result;
  DWORD storedType = REG_NONE;
  DWORD storedSize = data != nullptr ? capacity : 0;
  LSTATUS status = RegQueryValueExW(impl_->key.get(), win32Name->c_str(), nullptr, &storedType,
                                    static_cast<BYTE*>(data), &storedSize);
  switch (status) {
    case ERROR_SUCCESS:
      result.status = QueryStatus::kOk;
      result.type = storedType;
      result.size = storedSize;
      break;
    case ERROR_MORE_DATA:
      result.status = QueryStatus::kMoreData;
      result.size = storedSize;
      break;
    case ERROR_FILE_NOT_FOUND:
      result.status = QueryStatus::kAbsent;
      break;
    default:
      break;
  }
  return result;
}

bool RegistryKey::SetValue(std::wstring_view name, uint32_t type, const void* data,
                           uint32_t size) const {
  if (!impl_) return false;
  std::optional<std::wstring> win32Name = ToWin32Name(name);
  if (!win32Name) return false;
  return RegSetValueExW(impl_->key.get(), win32Name->c_str(), 0, type,
                        static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool RegistryKey::RequestChangeNotification(ChangeSignal& signal) const {
  if (!impl_) return false;
  // The registry holds its own reference to the event until it signals it.
  // The event resets itself when a wait takes the signal, so nothing
  // needs clearing before this renewal. Not tied to the requesting thread,
  // which may end first (a request made by the host's thread, say); every
  // Windows the DLL loads on (8 and later) takes that flag.
  constexpr DWORD kFlags =
      REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_THREAD_AGNOSTIC;
  const LSTATUS status =
      RegNotifyChangeKeyValue(impl_->key.get(), /*bWatchSubtree=*/FALSE, kFlags,
                              signal.impl()->handle.get(), /*fAsynchronous=*/TRUE);
  impl_->changeRequestError.store(status);
  return status == ERROR_SUCCESS;
}

// Wine signals only the events registered at the moment of the change.
bool RegistryKey::ChangesBetweenRequestsKept() noexcept { return false; }

int RegistryKey::ChangeRequestError() const noexcept {
  return impl_ ? static_cast<int>(impl_->changeRequestError.load()) : ERROR_INVALID_HANDLE;
}

}  // namespace zorvamx::platform
