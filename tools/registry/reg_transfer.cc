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

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

// Every value of every key below `keyPath`, in listing order. False, with a
// reason, when something listed cannot be read or written down.
bool WriteTree(const std::wstring& keyPath, RegFileWriter* writer, std::string* error) {
  platform::RegistryKey key = platform::RegistryKey::Open(keyPath, platform::KeyAccess::kRead);
  if (!key) {
    *error = "cannot open " + FullKeyName(keyPath) +
             KeyFailureReason(keyPath, /*for_writing=*/false);
    return false;
  }
  if (!writer->AddKey(keyPath, error)) return false;
  for (const std::wstring& name : platform::ListValueNames(keyPath)) {
    std::optional<NamedValue> value = ReadValue(key, name);
    if (!value) {
      *error = "cannot read the value '" + Printable(name) + "' of " + FullKeyName(keyPath);
      return false;
    }
    if (!writer->AddValue(name, value->type, value->bytes, error)) return false;
  }
  for (const std::wstring& name : platform::ListSubkeyNames(keyPath)) {
    if (!WriteTree(SubkeyPath(keyPath, name), writer, error)) return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // A FIFO or a device would block or never end.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = "cannot read " + path + ": not a regular file";
    return false;
  }
  uint8_t buffer[65536];
  while (true) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    bytes->insert(bytes->end(), buffer, buffer + got);
  }
  close(fd);
  return true;
}

// Writes beside `path` and renames onto it, so that a failed export leaves
// no half file (and an existing one as it was).
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, bool overwrite,
                    std::string* error) {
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
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  int saved = errno;
  const bool written = done == bytes.size();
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

// What the registry would refuse in the file, found before anything is
// changed: names too long or clashing, data too large.
std::string CheckEntry(const RegFileEntry& entry) {
  switch (entry.kind) {
    case RegFileEntry::Kind::kCreateKey: return NewKeyProblem(entry.keyPath);
    case RegFileEntry::Kind::kSetValue:
      return NewValueProblem(entry.keyPath, entry.valueName, entry.bytes.size());
    default: return std::string();
  }
}

// Applies one entry; a reason when the registry refused it.
std::string Apply(const RegFileEntry& entry) {
  using Kind = RegFileEntry::Kind;
  switch (entry.kind) {
    case Kind::kCreateKey:
      if (platform::CreateKey(entry.keyPath)) return std::string();
      return "cannot create " + FullKeyName(entry.keyPath) +
             KeyFailureReason(entry.keyPath, true);
    case Kind::kDeleteKey:
      if (platform::DeleteKeyTree(entry.keyPath)) return std::string();
      return "cannot delete " + FullKeyName(entry.keyPath) +
             KeyFailureReason(entry.keyPath, true);
    case Kind::kDeleteValue: {
      if (platform::DeleteValue(entry.keyPath, entry.valueName)) return std::string();
      // A value that is not there is already as the file wants it.
      platform::RegistryKey reader =
          platform::RegistryKey::Open(entry.keyPath, platform::KeyAccess::kRead);
      if (reader && !ReadValue(reader, entry.valueName)) return std::string();
      return "cannot delete the value '" + Printable(entry.valueName) + "' of " +
             FullKeyName(entry.keyPath) + KeyFailureReason(entry.keyPath, true);
    }
    case Kind::kSetValue: {
      platform::RegistryKey key =
          platform::RegistryKey::Open(entry.keyPath, platform::KeyAccess::kWrite);
      if (key && key.SetValue(entry.valueName, entry.type, entry.bytes.data(),
                              static_cast<uint32_t>(entry.bytes.size()))) {
        return std::string();
      }
      std::wstring problem = platform::KeyProblem(entry.keyPath, true);
      if (problem.empty()) problem = platform::EntryProblem(entry.keyPath, entry.valueName, true);
      return "cannot set the value '" + Printable(entry.valueName) + "' of " +
             FullKeyName(entry.keyPath) + ReasonSuffix(problem);
    }
  }
  return std::string();
}

}  // namespace

int RunExport(const RegCommand& command, std::ostream& out, std::ostream& err) {
  platform::RegistryKey key =
      platform::RegistryKey::Open(command.keyPath, platform::KeyAccess::kRead);
  if (!key) {
    err << "ERROR: The system was unable to find the specified registry key or value"
        << KeyFailureReason(command.keyPath, false) << ".\n";
    return kExitFailed;
  }
  key = platform::RegistryKey();
  RegFileWriter writer;
  std::string error;
  if (!WriteTree(command.keyPath, &writer, &error) ||
      !WriteWholeFile(command.file, writer.Finish(), command.overwriteFile, &error)) {
    err << "ERROR: " << error << "; nothing was written.\n";
    return kExitFailed;
  }
  out << "The operation completed successfully.\n";
  return kExitDone;
}

int RunImport(const RegCommand& command, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(command.file, &bytes, &error)) {
    err << "ERROR: " << error << ".\n";
    return kExitFailed;
  }
  std::vector<RegFileEntry> entries;
  if (!ParseRegFile(bytes, &entries, &error)) {
    err << "ERROR: " << command.file << ": " << error << "; nothing was changed.\n";
    return kExitFailed;
  }
  for (const RegFileEntry& entry : entries) {
    std::string problem = CheckEntry(entry);
    if (!problem.empty()) {
      err << "ERROR: " << command.file << ": line " << entry.line << ": " << problem
          << "; nothing was changed.\n";
      return kExitFailed;
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string problem = Apply(entries[i]);
    if (!problem.empty()) {
      err << "ERROR: " << command.file << ": line " << entries[i].line << ": " << problem << "; "
          << (i == 0 ? std::string("nothing was changed")
                     : "the lines before it were applied, the rest were not")
          << ".\n";
      return kExitFailed;
    }
  }
  out << "The operation completed successfully.\n";
  return kExitDone;
}

}  // namespace zorvamx::tools
