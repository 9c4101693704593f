// Changes of many keys and values made whole (the tools' import): either
// all of them are made, or none, even when the writer is killed on the way;
// the next writer of that user then undoes (or finishes) what it began.
// The Linux stand-in only: the tools that import run there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::platform {

// A change of one value, its name and data the caller's, looked at only
// while it is being handed over.
struct ValueChange {
  std::wstring_view name;
  bool remove = false;  // deleted; else set to `type` and `data`
  uint32_t type = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Hands each change of a key to `take` in order, until `take` returns false.
using ValueChanges = std::function<void(const std::function<bool(const ValueChange&)>& take)>;

struct TransactionUndo {
  size_t undone = 0;                    // changes made and put back
  std::vector<std::wstring> notUndone;  // what could not be put back, in words
};

class RegistryTransaction {
 public:
  RegistryTransaction();
  // Undoes what was not committed.
  ~RegistryTransaction();
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;

  // Why it cannot change anything (no journal can be kept), or empty.
  std::wstring Problem() const;

  // Each false, with errno set, when the registry refused; `*reason` then
  // says why where it knows more than errno does.
  bool CreateKey(std::wstring_view path);
  bool DeleteKeyTree(std::wstring_view path, std::wstring* reason);
  // Applies `changes` in order to the key at `path`, opened once, under its
  // lock the whole time. They are taken a group at a time, journaled
  // together and then made, so that what is held of them is one group of a
  // bounded size (or one value larger than that), however many there are.
  // Stops at the first that fails, its index in `*failed`.
  bool ChangeValues(std::wstring_view path, const ValueChanges& changes, size_t* failed);

  // Makes it whole; false (and all undone) when it cannot be recorded.
  bool Commit();
  // Puts back everything changed so far, newest first.
  TransactionUndo Undo();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvamx::platform
