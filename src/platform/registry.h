// Registry access below the machine-wide root (HKEY_LOCAL_MACHINE on
// Windows, a folder tree on POSIX). Keys are addressed by a backslash-
// separated path and are never created by the library itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zorvamx::platform {

class ChangeSignal;

// Value type tags, numbered as the Windows registry numbers them.
enum : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegResourceList = 8,
  kRegFullResourceDescriptor = 9,
  kRegResourceRequirementsList = 10,
  kRegQword = 11,
};

enum class KeyAccess { kRead, kWrite };

// How a value query ended.
enum class QueryStatus {
  kOk,        // the value was read
  kAbsent,    // the key holds no value of that name
  kMoreData,  // the value is longer than the buffer; `size` is its length
  kFailed,    // anything else: the key is gone or not open for reading, the
              // name is refused, the value cannot be read
};

struct ValueQuery {
  QueryStatus status = QueryStatus::kFailed;
  uint32_t type = kRegNone;  // with kOk
  uint32_t size = 0;         // with kOk the stored length, with kMoreData the length needed

  explicit operator bool() const noexcept { return status == QueryStatus::kOk; }
};

// An open key. Move-only; closed by the destructor.
class RegistryKey {
 public:
  RegistryKey() noexcept;
  ~RegistryKey();
  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens the existing key at `path` below the root. The result is closed
  // (false in a boolean test) when the key is absent, the path is refused,
  // or the caller lacks the requested access.
  static RegistryKey Open(std::wstring_view path, KeyAccess access);

  bool IsOpen() const noexcept { return impl_ != nullptr; }
  explicit operator bool() const noexcept { return IsOpen(); }

  // Reads value `name` into `data`, which holds `capacity` bytes; data
  // shorter than the buffer fills only its first bytes. With `data` null it
  // only tells the type and length. See ValueQuery for what comes back.
  ValueQuery QueryValue(std::wstring_view name, void* data, uint32_t capacity) const;

  // The same, in the registry's own form: `*size` holds the capacity on entry
  // and the stored length on return (also the length needed when the buffer
  // is too small). False when the query fails for any reason. `type` may be
  // null.
  bool QueryValue(std::wstring_view name, uint32_t* type, void* data, uint32_t* size) const {
    if (size == nullptr) return false;
    ValueQuery result = QueryValue(name, data, *size);
    if (result.status == QueryStatus::kOk || result.status == QueryStatus::kMoreData) {
      *size = result.size;
    }
    if (result && type != nullptr) *type = result.type;
    return static_cast<bool>(result);
  }

  // Sets value `name` to `value` as a 4-byte REG_DWORD, creating the value
  // if it is missing. Needs a key opened for writing.
  bool SetDword(std::wstring_view name, uint32_t value) const;

  // Sets value `name` with any type tag and any data. Needs a key opened for
  // writing.
  bool SetValue(std::wstring_view name, uint32_t type, const void* data, uint32_t size) const;

  // One-shot change request: `signal` is set once, at the next addition,
  // deletion or change of a value of this key, or addition or deletion of
  // one of its direct subkeys. Where ChangesBetweenRequestsKept, a change
  // made since the previous signal is reported no later than at this
  // request. Fails when the key has been deleted, or when the system cannot
  // watch it (then nothing would ever be signalled). Needs a key opened for
  // reading.
  bool RequestChangeNotification(ChangeSignal& signal) const;

  // Whether a change made between a signal and the next request on the same
  // handle is always reported at that request. Not so on Windows: Wine drops
  // it, and Windows' documentation does not promise to keep it.
  static bool ChangesBetweenRequestsKept() noexcept;

  // Why the last change request on this handle failed, as the system's
  // error number (errno on Linux, a Win32 error code on Windows); 0 after
  // one that succeeded. On Linux the user's inotify instances used up are
  // EUSERS and their watches used up ENOSPC; tools say which limit it is
  // (platform/tooling/change_request_problem.h).
  int ChangeRequestError() const noexcept;

  struct Impl;  // defined by each platform implementation

 private:
  // Frees an Impl in the platform's own file, where its type is complete, so
  // that the members above that own one are written once (registry.cc).
  struct ImplDeleter {
    void operator()(Impl* impl) const noexcept;
  };
  using ImplPtr = std::unique_ptr<Impl, ImplDeleter>;

  explicit RegistryKey(ImplPtr impl) noexcept;
  ImplPtr impl_;
};

}  // namespace zorvamx::platform
