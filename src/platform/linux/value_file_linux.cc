// The value file format: one line, "<TYPE> <DATA>", meant to be read and
// edited by hand.
//
//   REG_DWORD 0x00000001         a 4-byte REG_DWORD (little-endian number)
//   REG_QWORD 0x0000000000000001 an 8-byte REG_QWORD
//   REG_SZ "C:\\Program Files"   REG_SZ or REG_EXPAND_SZ text in UTF-8, with
//                                \\ and \" escapes; stored as UTF-16LE with
//                                its terminator, as the registry keeps it
//   REG_BINARY hex:01,02,ff      any type: the data bytes in hex
//   REG_DWORD hex:               e.g. a DWORD that is not exactly 4 bytes
//   REG_TYPE(42) hex:00          a type number without a name
//
// Type names are those of the Windows registry (REG_NONE ... REG_QWORD).
// Values are written in the first form that reproduces their exact bytes,
// hex as the fallback. A reader accepts 1 to 8 (DWORD) or 16 (QWORD) hex
// digits after "0x" and ignores trailing white space; any other text makes
// the value unreadable. Writes go to a temporary file whose name starts
// with "." in the writer's staging folder (staging_folder_linux.h) and are
// renamed into place, without fsync: atomic for readers, not durable across
// a power loss. A writer killed on the way leaves its temporary file; the
// next writer of that user to start removes it (the next scan of the folder,
// where it was made in the key's own folder).
//
// Only a name's arrival and departure is a change that watchers are told
// of (change_notifier_linux.h): a value file edited in place, or made in
// place and filled afterwards, is not signalled after it appeared. Edit by
// writing a new file elsewhere on the file system and renaming it into
// place, as the stand-in's own writers do.
#include "platform/linux/value_file_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/hex_digit.h"
#include "platform/linux/unique_fd_linux.h"
#include "platform/little_endian.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "platform/value_type_names.h"

namespace zorvamx::platform::standin {

namespace {

// The text in a hex file is at most 3 characters per byte plus the type.
constexpr size_t kMaxFileBytes = 3 * kMaxValueBytes + 64;

std::string TypeName(uint32_t type) {
  if (std::string_view name = ValueTypeName(type); !name.empty()) return std::string(name);
  return "REG_TYPE(" + std::to_string(type) + ")";
}

bool ParseTypeName(std::string_view text, uint32_t* type) {
  for (uint32_t i = 0; i < kNamedValueTypes; ++i) {
    if (text == kValueTypeNames[i]) {
      *type = i;
      return true;
    }
  }
  constexpr std::string_view kPrefix = "REG_TYPE(";
  if (text.size() <= kPrefix.size() + 1 || text.substr(0, kPrefix.size()) != kPrefix ||
      text.back() != ')') {
    return false;
  }
  std::string_view digits = text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1);
  if (digits.size() > 10) return false;
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  if (number > UINT32_MAX) return false;
  *type = static_cast<uint32_t>(number);
  return true;
}

// The quoted text form of UTF-16LE string data, or false when the bytes
// would not come back exactly from it (no terminator, embedded NULs,
// control characters, unpaired surrogates).
bool QuoteString(const uint8_t* data, size_t size, std::string* out) {
  std::wstring wide = WideFromUtf16Le(data, size);
  std::vector<uint8_t> back = Utf16LeFromWide(wide);
  if (back.size() != size || !std::equal(back.begin(), back.end(), data)) return false;
  for (wchar_t c : wide) {
    if (static_cast<char32_t>(c) < 0x20) return false;
  }
  std::string text = "\"";
  for (char c : Utf8FromWide(wide)) {
    if (c == '\\' || c == '"') text.push_back('\\');
    text.push_back(c);
  }
  text.push_back('"');
  *out = std::move(text);
  return true;
}

// Decodes "..." (UTF-8 with \\ and \" escapes) to UTF-16LE plus terminator.
bool UnquoteString(std::string_view text, std::vector<uint8_t>* out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  text = text.substr(1, text.size() - 2);
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return false;
    if (c == '\\') {
      if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return false;
      c = text[++i];
    }
    utf8.push_back(c);
  }
  // Invalid UTF-8 is refused: only valid text comes back unchanged from
  // the lenient decoding.
  std::wstring wide = WideFromUtf8(utf8);
  if (Utf8FromWide(wide) != utf8) return false;
  *out = Utf16LeFromWide(wide);
  return out->size() <= kMaxValueBytes;
}

std::string HexBytes(const uint8_t* data, size_t size) {
  std::string text = "hex:";
  text.reserve(4 + 3 * size);
  for (size_t i = 0; i < size; ++i) {
    if (i > 0) text.push_back(',');
    text.push_back(kLowerHexDigits[data[i] >> 4]);
    text.push_back(kLowerHexDigits[data[i] & 0xF]);
  }
  return text;
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* out) {
  if (text.substr(0, 4) != "hex:") return false;
  text.remove_prefix(4);
  out->clear();
  if (text.empty()) return true;
  if ((text.size() + 1) % 3 != 0 || (text.size() + 1) / 3 > kMaxValueBytes) return false;
  for (size_t i = 0; i < text.size(); i += 3) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    if (i + 2 < text.size() && text[i + 2] != ',') return false;
    out->push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

// "0x" and 1 to 2 * `bytes` hex digits, stored little-endian in `bytes`
// bytes.
bool ParseNumber(std::string_view text, size_t bytes, std::vector<uint8_t>* out) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  std::string_view digits = text.substr(2);
  if (digits.size() > 2 * bytes) return false;
  uint64_t number = 0;
  for (char c : digits) {
    int digit = HexDigit(c);
    if (digit < 0) return false;
    number = (number << 4) | static_cast<uint64_t>(digit);
  }
  out->clear();
  AppendLittleEndian(number, bytes, out);
  return true;
}

std::string FormatNumber(const uint8_t* data, size_t bytes) {
  const uint64_t number = LoadLittleEndian(data, bytes);
  char text[24];
  std::snprintf(text, sizeof(text), "0x%0*llx", static_cast<int>(2 * bytes),
                static_cast<unsigned long long>(number));
  return text;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string FormatValue(uint32_t type, const uint8_t* data, size_t size) {
  std::string text = TypeName(type) + " ";
  std::string quoted;
  if (type == kRegDword && size == 4) {
    text += FormatNumber(data, 4);
  } else if (type == kRegQword && size == 8) {
    text += FormatNumber(data, 8);
  } else if ((type == kRegSz || type == kRegExpandSz) && QuoteString(data, size, &quoted)) {
    text += quoted;
  } else {
    text += HexBytes(data, size);
  }
  text.push_back('\n');
  return text;
}

bool ParseValue(std::string_view text, StoredValue* value) {
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  size_t space = text.find(' ');
  if (space == std::string_view::npos) return false;
  uint32_t type = 0;
  if (!ParseTypeName(text.substr(0, space), &type)) return false;
  std::string_view data = text.substr(space + 1);
  while (!data.empty() && data.front() == ' ') data.remove_prefix(1);
  if (data.find('\n') != std::string_view::npos) return false;
  bool parsed;
  if (data.substr(0, 4) == "hex:") {
    parsed = ParseHexBytes(data, &value->data);
  } else if (type == kRegDword) {
    parsed = ParseNumber(data, 4, &value->data);
  } else if (type == kRegQword) {
    parsed = ParseNumber(data, 8, &value->data);
  } else if (type == kRegSz || type == kRegExpandSz) {
    parsed = UnquoteString(data, &value->data);
  } else {
    parsed = false;
  }
  if (!parsed) return false;
  value->type = type;
  return true;
}

ReadResult ReadValueText(int dirFd, const std::string& fileName, std::string* text) {
  // Non-blocking: a FIFO put in place of a value must not stop the reader
  // (it is then refused by its type, never read).
  UniqueFd fd(
      openat(dirFd, fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd)
    return errno == ENOENT || errno == ELOOP ? ReadResult::kNoValue : ReadResult::kUnreadable;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return ReadResult::kUnreadable;
  if (!S_ISREG(st.st_mode)) return ReadResult::kNoValue;
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) return ReadResult::kUnreadable;
  text->assign(static_cast<size_t>(st.st_size), '\0');
  size_t used = 0;
  // Usually one read: a value file is replaced whole, never grown.
  while (used < text->size()) {
    ssize_t n = read(fd.get(), &(*text)[used], text->size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadResult::kUnreadable;
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  text->resize(used);
  return ReadResult::kRead;
}

ReadResult ReadValueFile(int dirFd, const std::string& fileName, StoredValue* value) {
  std::string text;
  ReadResult result = ReadValueText(dirFd, fileName, &text);
  if (result != ReadResult::kRead) return result;
  return ParseValue(text, value) ? ReadResult::kRead : ReadResult::kUnreadable;
}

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

void RemoveStaleTemporaryFile(int dirFd, const char* fileName) {
  WriterId writer;
  if (!ParseTemporaryName(fileName, &writer) || !OtherWriterIsGone(writer)) return;
  struct stat st;
  if (fstatat(dirFd, fileName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  unlinkat(dirFd, fileName, 0);  // may fail without write access: left for a writer
}

namespace {

// A new temporary file in `folder` holding `text`; its name in `*temp`.
bool WriteTemporaryFile(int folder, const std::string& text, std::string* temp) {
  static std::atomic<unsigned> counter{0};
  std::string prefix = kTemporaryPrefix + ThisWriterTag() + "-";
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    *temp = prefix + std::to_string(counter++);
    fd.reset(
        openat(folder, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd && errno != EEXIST) return false;
  }
  if (!fd) return false;
  // Everyone reads, as everyone may read the machine-wide registry; the
  // creator's umask must not hide values from other users.
  bool ok = fchmod(fd.get(), 0644) == 0;
  size_t written = 0;
  while (ok && written < text.size()) {
    ssize_t n = write(fd.get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<size_t>(n);
  }
  ok = close(fd.release()) == 0 && ok;
  if (!ok) unlinkat(folder, temp->c_str(), 0);
  return ok;
}

}  // namespace

WriteResult WriteValueFile(int dirFd, int stagingFd, const std::string& fileName,
                           const std::string& text, Placement placement) {
  int folder = stagingFd >= 0 ? stagingFd : dirFd;
  std::string temp;
  while (true) {
    if (!WriteTemporaryFile(folder, text, &temp)) {
      if (folder == dirFd) return WriteResult::kFailed;
      folder = dirFd;  // the staging folder is gone: the value's own folder then
      continue;
    }
    // The swap fails when nothing of that name is there: it never makes one.
    int moved = placement == Placement::kCreate
                    ? renameat(folder, temp.c_str(), dirFd, fileName.c_str())
                    : renameat2(folder, temp.c_str(), dirFd, fileName.c_str(), RENAME_EXCHANGE);
    if (moved == 0) break;
    int error = errno;
    unlinkat(folder, temp.c_str(), 0);
    if (error == EXDEV && folder != dirFd) {
      folder = dirFd;  // the staging folder is on another mount
      continue;
    }
    if (placement == Placement::kReplace && (error == ENOENT || error == EINVAL)) {
      return WriteResult::kNotReplaced;
    }
    return WriteResult::kFailed;
  }
  if (placement == Placement::kCreate) return WriteResult::kWritten;
  // What was there has the temporary name now. A subkey put in the value's
  // place since the caller looked (which unlinkat refuses) goes back.
  if (unlinkat(folder, temp.c_str(), 0) != 0 && errno == EISDIR) {
    renameat2(folder, temp.c_str(), dirFd, fileName.c_str(), RENAME_EXCHANGE);
    unlinkat(folder, temp.c_str(), 0);
    return WriteResult::kFailed;
  }
  return WriteResult::kWritten;
}

}  // namespace zorvamx::platform::standin
