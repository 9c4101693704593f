// Registry operations that only tests and tools use: the library itself never
// creates keys, deletes anything or lists a key's contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvamx::platform {

// Creates the key at `path` and any missing parent keys. True when the key
// exists afterwards.
bool CreateKey(std::wstring_view path);

// Deletes the key at `path` with all its values and subkeys. True when the
// key is gone afterwards.
bool DeleteKeyTree(std::wstring_view path);

struct TreeDeletion {
  bool deleted = false;  // the key is gone (or was never there)
  // When not: the part that stands in the way and why, in words for a
  // tool to print ...
  std::wstring problem;
  // ... and what was removed before the deletion stopped (keys removed
  // whole, or values of a key that remains), in words; empty when the
  // tree was checked whole first and nothing was removed.
  std::vector<std::wstring> removed;
};

// DeleteKeyTree, checking first that every part of the tree can be
// deleted, so that a tree with a part that cannot is left whole.
TreeDeletion DeleteKeyTreeWhole(std::wstring_view path);

// Deletes value `name` of the key at `path`. True when the value existed.
bool DeleteValue(std::wstring_view path, std::wstring_view name);

// The names of the values and of the direct subkeys of the key at `path`,
// in their stored spelling, sorted case-insensitively. Empty when the key
// cannot be opened.
std::vector<std::wstring> ListValueNames(std::wstring_view path);
std::vector<std::wstring> ListSubkeyNames(std::wstring_view path);

struct ListedValue {
  std::wstring name;  // as stored
  uint32_t type = 0;
  std::vector<uint8_t> data;
  bool readable = true;  // false: listed, but damaged or unreadable (no type, no data)
};

// Calls `visit(keyPath, values)` for the key at `path` and for every key
// below it, each before its subkeys, subkeys and values in listed order
// (a value that cannot be read is listed with `readable` false). The paths below `path` are in
// stored spelling. Takes time in proportion to the tree and a few handles
// however deep it is. False when the key cannot be opened or the tree moved
// while it was walked.
bool WalkKeyTree(std::wstring_view path,
                 const std::function<void(const std::wstring& keyPath,
                                          const std::vector<ListedValue>& values)>& visit);

// Why the root cannot be used, or empty when it can: for tools to print
// (the library itself fails silently).
std::wstring RootProblem();

// A short description of where the root lives ("HKEY_LOCAL_MACHINE" or the
// folder standing for it), for tools to print.
std::wstring DescribeRoot();

// The largest value data the registry stores.
size_t MaxValueBytes();

// Why the registry would refuse the name of a subkey (`isValue` false) or a
// value anywhere: too long or not storable. Empty when it takes it.
std::wstring NameProblem(std::wstring_view name, bool isValue);

// Why the registry would refuse a subkey (`isValue` false) or a value named
// `name` in the key at `parentPath`: a name too long or not storable, or a
// value and a subkey of the same name where they cannot coexist. In words,
// for a tool to print; empty when nothing stands in the way.
std::wstring EntryProblem(std::wstring_view parentPath, std::wstring_view name, bool isValue);

// Why the value `name` of the key at `path` cannot be read, when its file
// cannot be opened ("permission denied", ...); empty when it can be, or when
// the platform sees no reason (what it holds is then no value).
std::wstring ValueProblem(std::wstring_view path, std::wstring_view name);

// Why the key at `path` cannot be opened (or, `forWriting`, created and
// written): the root is missing, not a folder or another user's, a key on
// the way is missing or is a value, access is denied. Names the key and
// where it lives; empty when nothing explains it.
std::wstring KeyProblem(std::wstring_view path, bool forWriting);

// Why a write of the key at `path` could not take the key's lock (another
// writer kept it too long, a lock file that is not the key owner's own), in
// words; empty when it can, or where writes take no lock. Waits as long as
// a writer would.
std::wstring KeyLockProblem(std::wstring_view path);

}  // namespace zorvamx::platform
