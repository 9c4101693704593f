// The stand-in keeps each value in a file of its own. One value is written
// through the seam; its file is then copied under each further name, one
// plain create and write each instead of a write, flush and rename.
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "bench_support.h"
#include "platform/linux/key_path_linux.h"
#include "platform/registry.h"
#include "value_fill.h"

namespace zorvamx::bench {

namespace standin = platform::standin;

namespace {

// The whole file `fileName` in `dirFd`; empty when it cannot be read.
std::string ReadWhole(int dirFd, const std::string& fileName) {
  int fd = openat(dirFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

bool WriteNew(int dirFd, const std::string& fileName, const std::string& text) {
  int fd =
      openat(dirFd, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && written;
}

std::string FileNameOf(const std::wstring& valueName) {
  std::string utf8;
  standin::NameToUtf8(valueName, &utf8);
  return standin::NameToFileName(utf8, /*isValue=*/true);
}

}  // namespace

bool FillWithValues(const std::wstring& keyPath, int count) {
  if (count <= 0) return true;
  if (!WriteDword(keyPath, FillerValueName(0), 1)) return false;
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(keyPath, &names)) return false;
  std::string relative;
  standin::UniqueFd dir = standin::OpenKeyFolder(standin::RegistryRootFolder(), names, &relative);
  if (!dir) return false;
  const std::string text = ReadWhole(dir.get(), FileNameOf(FillerValueName(0)));
  if (text.empty()) return false;
  for (int i = 1; i < count; ++i) {
    if (!WriteNew(dir.get(), FileNameOf(FillerValueName(i)), text)) return false;
  }
  return true;
}

}  // namespace zorvamx::bench
