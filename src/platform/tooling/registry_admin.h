// Registry operations that only tests and tools use: the library itself never
// creates keys, deletes anything or lists a key's contents.
#pragma once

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

// Deletes value `name` of the key at `path`. True when the value existed.
bool DeleteValue(std::wstring_view path, std::wstring_view name);

// The names of the values and of the direct subkeys of the key at `path`,
// in their stored spelling, sorted case-insensitively. Empty when the key
// cannot be opened.
std::vector<std::wstring> ListValueNames(std::wstring_view path);
std::vector<std::wstring> ListSubkeyNames(std::wstring_view path);

// A short description of where the root lives ("HKEY_LOCAL_MACHINE" or the
// folder standing for it), for tools to print.
std::wstring DescribeRoot();

}  // namespace zorvamx::platform
