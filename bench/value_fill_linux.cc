// The stand-in keeps each value in a file of its own. One value is written
// through the seam; its file is then copied under each further name, one
// plain create and write each instead of a write, flush and rename.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "bench_support.h"
#include "platform/registry.h"
#include "platform/tooling/key_folder.h"
#include "value_fill.h"

namespace zorvamx::bench {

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

}  // namespace

bool FillWithValues(const std::wstring& keyPath, int count) {
  if (count <= 0) return true;
  if (!WriteDword(keyPath, FillerValueName(0), 1)) return false;
  const std::string folder = platform::KeyFolder(keyPath);
  if (folder.empty()) return false;
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  const std::string text = ReadWhole(dirFd, platform::ValueFileName(FillerValueName(0)));
  bool filled = !text.empty();
  for (int i = 1; filled && i < count; ++i) {
    filled = WriteNew(dirFd, platform::ValueFileName(FillerValueName(i)), text);
  }
  close(dirFd);
  return filled;
}

}  // namespace zorvamx::bench
