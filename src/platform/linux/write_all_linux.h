// Linux only: all of a run of bytes written to a descriptor, however the
// system splits the write.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zorvamx::platform::standin {

// False (errno set; EIO when the system took nothing) at the first write
// that fails.
inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace zorvamx::platform::standin
