// An owned handle of any kind, closed once when its owner goes away: the
// one owner type behind each platform's handles and descriptors.
#pragma once

namespace zorvamx::platform {

// Handle kinds differ only in their closer, as in WIL's unique_any.
template <typename T, T kNone, auto Close>
class UniqueAny {
 public:
  UniqueAny() noexcept = default;
  explicit UniqueAny(T handle) noexcept : handle_(handle) {}
  ~UniqueAny() { reset(); }
  UniqueAny(UniqueAny&& other) noexcept : handle_(other.release()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;

  T get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != kNone; }
  T release() noexcept {
    T handle = handle_;
    handle_ = kNone;
    return handle;
  }
  void reset(T handle = kNone) noexcept {
    if (handle_ != kNone) Close(handle_);
    handle_ = handle;
  }

 private:
  T handle_ = kNone;
};

}  // namespace zorvamx::platform
