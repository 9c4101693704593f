// Linux only: where the registry stand-in keeps a key, for tests that look
// at its files directly.
#pragma once

#include <string>

namespace zorvamx::testing {

inline std::string Utf8(const std::wstring& ascii) {
  return std::string(ascii.begin(), ascii.end());
}

// The folder of a key (ASCII path, no escaped names) below the root folder
// `root` (ScratchRegistry::rootFolder).
inline std::string FolderOf(const std::string& root, const std::wstring& key) {
  std::string folder = root + '/';
  for (char c : Utf8(key)) folder += c == '\\' ? '/' : c;
  return folder;
}

}  // namespace zorvamx::testing
