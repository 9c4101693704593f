#include "platform/linux/writer_identity_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/unique_fd_linux.h"

namespace zorvamx::platform::standin {

namespace {

// What names this process's temporary files: its pid namespace (the inode
// of /proc/self/ns/pid), its pid and its start time in clock ticks since
// boot. Without /proc the namespace and start time are 0.
struct WriterId {
  uint64_t nameSpace = 0;
  uint64_t pid = 0;
  uint64_t start = 0;
};

uint64_t PidNamespace() {
  struct stat st;
  return stat("/proc/self/ns/pid", &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// Field 22 of /proc/<pid>/stat; 0 when it cannot be read.
uint64_t StartTimeOf(const std::string& statPath) {
  UniqueFd fd(open(statPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  char text[1024];
  ssize_t n = read(fd.get(), text, sizeof text - 1);
  if (n <= 0) return 0;
  text[n] = '\0';
  // The command name in parentheses may hold anything; fields follow its end.
  const char* field = std::strrchr(text, ')');
  if (field == nullptr) return 0;
  for (int index = 2; index < 22; ++index) {
    field = std::strchr(field + 1, ' ');
    if (field == nullptr) return 0;
  }
  return std::strtoull(field + 1, nullptr, 10);
}

WriterId ThisWriter() {
  // Computed again after a fork: the child is another writer, perhaps in
  // another pid namespace. Plain atomics, no lazily made static: a child
  // forked while another thread made one would wait for it for good.
  static std::atomic<uint64_t> cachedPid{0};
  static std::atomic<uint64_t> cachedSpace{0};
  static std::atomic<uint64_t> cachedStart{0};
  uint64_t pid = static_cast<uint64_t>(getpid());
  if (cachedPid.load(std::memory_order_acquire) != pid) {
    cachedSpace.store(PidNamespace(), std::memory_order_relaxed);
    cachedStart.store(StartTimeOf("/proc/self/stat"), std::memory_order_relaxed);
    cachedPid.store(pid, std::memory_order_release);
  }
  return WriterId{cachedSpace.load(std::memory_order_relaxed), pid,
                  cachedStart.load(std::memory_order_relaxed)};
}

constexpr char kTemporaryPrefix[] = ".tmp-";

std::string TagOf(const WriterId& writer) {
  return std::to_string(writer.nameSpace) + "-" + std::to_string(writer.pid) + "-" +
         std::to_string(writer.start);
}

// Parses "<pid namespace>-<pid>-<start>-" at `text`; the rest in `*rest`.
bool ParseTag(const char* text, WriterId* writer, const char** rest) {
  uint64_t* fields[] = {&writer->nameSpace, &writer->pid, &writer->start};
  for (uint64_t* field : fields) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    *field = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '-') return false;
    text = end + 1;
  }
  *rest = text;
  return true;
}

bool ParseTemporaryName(const char* fileName, WriterId* writer) {
  if (std::strncmp(fileName, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0) return false;
  const char* rest = nullptr;
  if (!ParseTag(fileName + sizeof kTemporaryPrefix - 1, writer, &rest)) return false;
  return *rest >= '0' && *rest <= '9';  // the counter
}

bool WriterIsGone(const WriterId& writer) {
  if (writer.pid == 0 || writer.pid > static_cast<uint64_t>(INT32_MAX)) return false;
  if (kill(static_cast<pid_t>(writer.pid), 0) != 0 && errno == ESRCH) return true;
  // The pid is taken: by the writer, unless the process started at another time.
  if (writer.start == 0) return false;
  uint64_t start = StartTimeOf("/proc/" + std::to_string(writer.pid) + "/stat");
  return start != 0 && start != writer.start;
}

// Gone, of this pid namespace (in another the pid says nothing here), and
// not this process.
bool OtherWriterIsGone(const WriterId& writer) {
  WriterId self = ThisWriter();
  if (writer.nameSpace != self.nameSpace) return false;
  if (writer.pid == self.pid && writer.start == self.start) return false;
  return WriterIsGone(writer);
}

}  // namespace

std::string ThisWriterTag() { return TagOf(ThisWriter()); }

bool WriterOfTagIsGone(const char* text) {
  WriterId writer;
  const char* rest = nullptr;
  return ParseTag(text, &writer, &rest) && OtherWriterIsGone(writer);
}

std::string TemporaryNamePrefix() { return kTemporaryPrefix + ThisWriterTag() + "-"; }

void RemoveStaleTemporaryFile(int dirFd, const char* fileName) {
  WriterId writer;
  if (!ParseTemporaryName(fileName, &writer) || !OtherWriterIsGone(writer)) return;
  struct stat st;
  if (fstatat(dirFd, fileName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  unlinkat(dirFd, fileName, 0);  // may fail without write access: left for a writer
}

}  // namespace zorvamx::platform::standin
