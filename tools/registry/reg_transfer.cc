// zorvamx-reg export and import: a key tree to and from a .reg file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_checks.h"
#include "common/value_format.h"
#include "common/value_reader.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "platform/tooling/registry_admin.h"
#include "registry/reg_checks.h"
#include "registry/reg_commands.h"
#include "registry/reg_file.h"
#include "registry/reg_import.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

// Every value of every key below `keyPath`, in listing order, in one walk
// however deep the tree. False, with a reason, when something listed
// cannot be read or written down.
bool WriteTree(const std::wstring& keyPath, RegFileWriter* writer, std::string* error) {
  bool written = true;
  bool walked = platform::WalkKeyTree(
      keyPath, [&](const std::wstring& path, const std::vector<platform::ListedValue>& values) {
        if (!written) return;
        written = writer->AddKey(path, error);
        for (size_t i = 0; written && i < values.size(); ++i) {
          const platform::ListedValue& value = values[i];
          if (!value.readable) {
            *error = "cannot read the value '" + Printable(value.name) + "' of " +
                     FullKeyName(path) + " (" + UnreadableReason(path, value.name) + ")";
            written = false;
            break;
          }
          written = writer->AddValue(value.name, value.type, value.data, error);
        }
      });
  if (written && !walked) {
    *error = "cannot read " + FullKeyName(keyPath) + " whole (it changed while it was read?)" +
             KeyFailureReason(keyPath, /*forWriting=*/false);
  }
  return written && walked;
}

// The file to import, opened for reading; "-" is standard input, read to
// its end (a pipe, as `dconf load` reads). -1, with `error` set, when it
// cannot be read.
int OpenForImport(const std::string& path, std::string* error) {
  const bool standardInput = path == "-";
  // A FIFO or a device named as a file would block or never end.
  int fd =
      standardInput ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (!standardInput && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    *error = "cannot read " + path + ": not a regular file";
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Writes beside `path` and renames onto it, so that a failed export leaves
// no half file (and an existing one as it was). "-" is standard output.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite,
                    std::string* error) {
  if (path == "-") {
    if (WriteAll(STDOUT_FILENO, bytes)) return true;
    *error = std::string("cannot write to standard output: ") + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!overwrite) {
      *error = path + " exists; add /y to overwrite it";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      *error = path + " is not a regular file; refusing to replace it";
      return false;
    }
  }
  std::string temporary = path + ".tmp-" + std::to_string(getpid());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, bytes);
  int saved = errno;
  const bool closed = close(fd) == 0;  // whether or not the write went through
  if (written && !closed) saved = errno;
  bool ok = written && closed;
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    *error = "cannot write " + path + ": " + std::strerror(saved);
  }
  return ok;
}

}  // namespace

int RunExport(const RegCommand& command, std::ostream& out, std::ostream& err) {
  if (!OpenOrReport(command.keyPath, err)) return kExitFailed;
  RegFileWriter writer;
  std::string error;
  if (!WriteTree(command.keyPath, &writer, &error) ||
      !WriteWholeFile(command.file, writer.Finish(), command.overwriteFile, &error)) {
    err << "ERROR: " << error << "; nothing was written.\n";
    return kExitFailed;
  }
  // On standard output the file is all there is.
  if (command.file != "-") out << kDoneMessage;
  return kExitDone;
}

int RunImport(const RegCommand& command, std::ostream& out, std::ostream& err) {
  std::string error;
  const int fd = OpenForImport(command.file, &error);
  if (fd < 0) {
    err << "ERROR: " << error << ".\n";
    return kExitFailed;
  }
  const std::string name = command.file == "-" ? "standard input" : command.file;
  const RegFileInput input = [&](uint8_t* buffer, size_t size, std::string* readError) -> long {
    while (true) {
      ssize_t got = read(fd, buffer, size);
      if (got >= 0) return static_cast<long>(got);
      if (errno == EINTR) continue;
      *readError = std::string("cannot read the file: ") + std::strerror(errno);
      return -1;
    }
  };
  RegFileEntries entries;
  const bool parsed = ParseRegFile(input, platform::MaxValueBytes(), &entries, &error);
  close(fd);
  if (!parsed) {
    err << "ERROR: " << name << ": " << error << "; nothing was changed.\n";
    return kExitFailed;
  }
  return ApplyAllOrNothing(entries, name, out, err);
}

}  // namespace zorvamx::tools
