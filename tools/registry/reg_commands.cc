#include "registry/reg_commands.h"

#include <algorithm>
#include <string>

#include "common/text_checks.h"
#include "common/value_format.h"
#include "common/value_reader.h"
#include "platform/name_folding.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "platform/tooling/registry_admin.h"
#include "registry/reg_checks.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

void PrintValues(const std::wstring& keyPath, std::ostream& out) {
  out << FullKeyName(keyPath) << '\n';
  if (std::optional<std::vector<NamedValue>> values = ReadAllValues(keyPath)) {
    for (const NamedValue& value : *values) {
      out << FormatValueLine(value.name, value.type, value.bytes) << '\n';
    }
  }
  out << '\n';
}

void PrintTree(const std::wstring& keyPath, std::ostream& out) {
  // One walk, however deep the tree: opening each key by its path again
  // would cost time in proportion to its depth.
  platform::WalkKeyTree(keyPath, [&out](const std::wstring& path,
                                        const std::vector<platform::ListedValue>& values) {
    out << FullKeyName(path) << '\n';
    for (const platform::ListedValue& value : values) {
      out << FormatValueLine(value.name, value.type, value.data) << '\n';
    }
    out << '\n';
  });
}

// Names match case-insensitively; show the name as it is stored.
std::wstring StoredSpelling(const std::wstring& keyPath, const std::wstring& name) {
  const std::u16string folded = platform::FoldName(name);
  for (const std::wstring& stored : platform::ListValueNames(keyPath)) {
    if (platform::FoldName(stored) == folded) return stored;
  }
  return name;
}

// A search's pattern, folded once for the whole walk.
class Matcher {
 public:
  explicit Matcher(const RegSearch& search)
      : search_(search),
        folded_pattern_(search.caseSensitive ? std::u16string() : platform::FoldName(search.pattern)) {}

  bool operator()(const std::wstring& text) const {
    if (search_.pattern == L"*") return true;
    if (search_.caseSensitive) {
      return search_.exact ? text == search_.pattern
                           : text.find(search_.pattern) != std::wstring::npos;
    }
    // Case folded as the registry folds names.
    std::u16string folded = platform::FoldName(text);
    return search_.exact ? folded == folded_pattern_
                         : folded.find(folded_pattern_) != std::u16string::npos;
  }

  const RegSearch& search() const { return search_; }

 private:
  const RegSearch& search_;
  const std::u16string folded_pattern_;
};

// Prints the matches in `keyPath` (its values, its subkeys' names) and
// below it when recursive; returns how many there were.
size_t Search(const std::wstring& keyPath, const Matcher& matches, bool recursive,
              std::ostream& out) {
  const RegSearch& search = matches.search();
  size_t found = 0;
  std::vector<std::string> lines;
  if (search.values || search.data) {
    if (std::optional<std::vector<NamedValue>> values = ReadAllValues(keyPath)) {
      for (const NamedValue& value : *values) {
        std::wstring data =
            platform::WideFromUtf8(FormatData(value.type, value.bytes));
        if ((search.values && matches(value.name)) || (search.data && matches(data))) {
          lines.push_back(FormatValueLine(value.name, value.type, value.bytes));
        }
      }
    }
  }
  if (!lines.empty()) {
    out << FullKeyName(keyPath) << '\n';
    for (const std::string& line : lines) out << line << '\n';
    out << '\n';
    found += lines.size();
  }
  for (const std::wstring& name : platform::ListSubkeyNames(keyPath)) {
    std::wstring path = SubkeyPath(keyPath, name);
    if (search.keys && matches(name)) {
      out << FullKeyName(path) << "\n\n";
      ++found;
    }
    if (recursive) found += Search(path, matches, recursive, out);
  }
  return found;
}

}  // namespace

int RunQuery(const RegCommand& command, std::ostream& out, std::ostream& err) {
  platform::RegistryKey key = OpenOrReport(command.keyPath, err);
  if (!key) return kExitFailed;
  if (command.valueName) {
    std::optional<NamedValue> value = ReadValue(key, *command.valueName);
    if (!value) {
      ReportValueNotFound(command.keyPath, *command.valueName, err);
      return kExitFailed;
    }
    out << '\n'
        << FullKeyName(command.keyPath) << '\n'
        << FormatValueLine(StoredSpelling(command.keyPath, value->name), value->type,
                           value->bytes)
        << "\n\n";
    return kExitDone;
  }
  out << '\n';
  if (command.search) {
    size_t found = Search(command.keyPath, Matcher(*command.search), command.recursive, out);
    out << "End of search: " << found << " match(es) found.\n";
    return kExitDone;
  }
  if (command.recursive) {
    PrintTree(command.keyPath, out);
    return kExitDone;
  }
  PrintValues(command.keyPath, out);
  for (const std::wstring& name : platform::ListSubkeyNames(command.keyPath)) {
    out << FullKeyName(SubkeyPath(command.keyPath, name)) << '\n';
  }
  return kExitDone;
}

int RunAdd(const RegCommand& command, std::ostream& out, std::ostream& err) {
  std::string problem = NewKeyProblem(command.keyPath);
  if (problem.empty() && command.data) {
    problem = NewValueProblem(command.keyPath, *command.valueName, command.data->bytes.size());
  }
  if (!problem.empty()) {
    err << "ERROR: " << problem << ".\n";
    return kExitFailed;
  }
  platform::RegistryKey reader =
      platform::RegistryKey::Open(command.keyPath, platform::KeyAccess::kRead);
  if (command.valueName && !command.force && reader && ReadValue(reader, *command.valueName)) {
    err << "ERROR: " << (command.valueName->empty() ? "The default value" : "The value " +
                         std::string("'") + Printable(*command.valueName) + "'")
        << " already exists in " << FullKeyName(command.keyPath) << "; add /f to overwrite it.\n";
    return kExitFailed;
  }
  reader = platform::RegistryKey();
  if (!platform::CreateKey(command.keyPath)) {
    err << "ERROR: Could not create the key " << FullKeyName(command.keyPath)
        << KeyFailureReason(command.keyPath, true) << ".\n";
    return kExitFailed;
  }
  if (!command.valueName) {
    out << kDoneMessage;
    return kExitDone;
  }
  platform::RegistryKey key =
      platform::RegistryKey::Open(command.keyPath, platform::KeyAccess::kWrite);
  if (!key) {
    err << "ERROR: Access is denied: " << FullKeyName(command.keyPath)
        << " cannot be opened for writing" << KeyFailureReason(command.keyPath, true) << ".\n";
    return kExitFailed;
  }
  const RegValueData& data = *command.data;
  if (!key.SetValue(*command.valueName, data.type, data.bytes.data(),
                    static_cast<uint32_t>(data.bytes.size()))) {
    err << "ERROR: Could not set " << ValueLabel(*command.valueName) << " of "
        << FullKeyName(command.keyPath) << KeyFailureReason(command.keyPath, true) << ".\n";
    return kExitFailed;
  }
  out << kDoneMessage;
  return kExitDone;
}

int RunDelete(const RegCommand& command, std::ostream& out, std::ostream& err) {
  platform::RegistryKey key = OpenOrReport(command.keyPath, err);
  if (!key) return kExitFailed;
  if (command.valueName && !ReadValue(key, *command.valueName)) {
    ReportValueNotFound(command.keyPath, *command.valueName, err);
    return kExitFailed;
  }
  key = platform::RegistryKey();  // a folder held open could keep the tree alive
  if (!command.force) {
    err << "ERROR: Refusing to delete "
        << (command.valueName ? ValueLabel(*command.valueName) + " of " : "")
        << FullKeyName(command.keyPath)
        << (command.valueName ? "" : " and everything below it")
        << " without /f; add /f to confirm.\n";
    return kExitFailed;
  }
  bool deleted = command.valueName ? platform::DeleteValue(command.keyPath, *command.valueName)
                                   : platform::DeleteKeyTree(command.keyPath);
  if (!deleted) {
    err << "ERROR: Could not delete " << FullKeyName(command.keyPath)
        << KeyFailureReason(command.keyPath, true) << ".\n";
    return kExitFailed;
  }
  out << kDoneMessage;
  return kExitDone;
}

}  // namespace zorvamx::tools
