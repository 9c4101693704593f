// Linux only: where the registry stand-in keeps a key and a value, for
// benchmarks that watch or fill a key's folder directly.
#pragma once

#include <string>
#include <string_view>

namespace zorvamx::platform {

// The folder of the existing key at `path` (the root folder's path, then
// the key's file names); empty when the key cannot be opened.
std::string KeyFolder(std::wstring_view path);

// The file that holds value `name` in its key's folder; empty when the name
// cannot be stored.
std::string ValueFileName(std::wstring_view name);

}  // namespace zorvamx::platform
