#include "registry/reg_commands.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "common/text_checks.h"
#include "common/value_format.h"
#include "common/value_reader.h"
#include "platform/name_folding.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "platform/tooling/registry_admin.h"
#include "registry/reg_checks.h"
#include "registry/reg_search.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

// What query shows of its values: /t chooses the types, /se and /z the
// layout.
class ValuePrinter {
 public:
  // Keeps a reference to the command's type list, not a copy, so the command must outlive the
  // printer.
  explicit ValuePrinter(const RegCommand& command) : types_(command.types) {
    style_.separator = command.multiSeparator;
    style_.typeNumber = command.typeNumbers;
  }

  // Without a type list even damaged values are shown. With one they are hidden, because a value
  // that cannot be read has no type to compare.
  bool Shows(const NamedValue& value) const {
    return types_.empty() ||
           (value.readable && std::find(types_.begin(), types_.end(), value.type) != types_.end());
  }

  // The value's line; `keyPath` names its key, for why it cannot be read.
  std::string Line(const std::wstring& keyPath, const NamedValue& value) const {
    if (!value.readable) return DamagedValueLine(value.name, UnreadableReason(keyPath, value.name));
    return FormatValueLine(value.name, value.type, value.data, style_);
  }

  const ValueLineStyle& style() const { return style_; }

 private:
  const std::vector<uint32_t>& types_;
  ValueLineStyle style_;
};

// The key's name, its values and a blank line. Without `always`, a key with
// no value to show prints nothing, as reg lists a key of subkeys only.
void PrintKey(const std::wstring& keyPath, const std::vector<NamedValue>& values,
              const ValuePrinter& printer, bool always, std::ostream& out) {
  std::string lines;
  for (const NamedValue& value : values) {
    if (printer.Shows(value)) lines += printer.Line(keyPath, value) + '\n';
  }
  if (always || !lines.empty()) out << FullKeyName(keyPath) << '\n' << lines << '\n';
}

// query /v NAME /s: the value in every key of the tree that holds it; how
// many did.
size_t PrintNamedValues(const std::wstring& keyPath, const std::wstring& name,
                        const ValuePrinter& printer, std::ostream& out) {
  const std::u16string folded = platform::FoldName(name);
  size_t found = 0;
  platform::WalkKeyTree(keyPath,
                        [&](const std::wstring& path, const std::vector<NamedValue>& values) {
                          for (const NamedValue& value : values) {
                            if (platform::FoldName(value.name) != folded || !printer.Shows(value))
                              continue;
                            out << FullKeyName(path) << '\n' << printer.Line(path, value) << "\n\n";
                            ++found;
                          }
                        });
  return found;
}

// Names match case-insensitively; show the name as it is stored.
std::wstring StoredSpelling(const std::wstring& keyPath, const std::wstring& name) {
  // Both sides are folded before the comparison. If the value has gone since it was read, the loop
  // finds nothing and the name comes back as the user typed it.
  const std::u16string folded = platform::FoldName(name);
  for (const std::wstring& stored : platform::ListValueNames(keyPath)) {
    if (platform::FoldName(stored) == folded) return stored;
  }
  return name;
}

// query /f: the matches in one key, its values and (for the keys below the
// top) its own name; how many there were.
size_t PrintMatches(const std::wstring& keyPath, bool isTop, const std::vector<NamedValue>& values,
                    const Matcher& matches, const ValuePrinter& printer, std::ostream& out) {
  const RegSearch& search = matches.search();
  size_t found = 0;
  if (!isTop && search.keys && matches(std::wstring(LastKeyName(keyPath)))) {
    out << FullKeyName(keyPath) << "\n";
    ++found;
  }
  std::vector<std::string> lines;
  for (const NamedValue& value : values) {
    if (!value.readable || !printer.Shows(value)) continue;
    bool hit = search.values && matches(value.name);
    if (!hit && search.data) {
      hit = matches(platform::WideFromUtf8(FormatData(value.type, value.data)));
    }
    if (hit) lines.push_back(printer.Line(keyPath, value));
  }
  if (!lines.empty()) {
    if (found == 0) out << FullKeyName(keyPath) << '\n';
    for (const std::string& line : lines) out << line << '\n';
  }
  if (found != 0 || !lines.empty()) out << '\n';
  return found + lines.size();
}

}  // namespace

int RunQuery(const RegCommand& command, std::ostream& out, std::ostream& err) {
  platform::RegistryKey key = OpenOrReport(command.keyPath, err);
  if (!key) return kExitFailed;
  const ValuePrinter printer(command);
  if (command.valueName && command.recursive) {
    key = platform::RegistryKey();
    std::ostringstream found;
    size_t count = PrintNamedValues(command.keyPath, *command.valueName, printer, found);
    if (count == 0) {
      ReportValueNotFound(command.keyPath, *command.valueName, err);
      return kExitFailed;
    }
    out << '\n' << found.str() << "End of search: " << count << " match(es) found.\n";
    return kExitDone;
  }
  if (command.valueName) {
    std::optional<NamedValue> value = ReadValue(key, *command.valueName);
    if (!value && HasValue(key, *command.valueName)) {
      err << "ERROR: " << ValueLabel(*command.valueName) << " of " << FullKeyName(command.keyPath)
          << " cannot be read: " << UnreadableReason(command.keyPath, *command.valueName) << ".\n";
      return kExitFailed;
    }
    if (!value && command.valueName->empty()) {
      // reg shows a default value that was never set, and succeeds.
      out << '\n'
          << FullKeyName(command.keyPath) << '\n'
          << FormatValueLine(L"", platform::kRegSz, {}, printer.style()) << kDefaultNotSet
          << "\n\n";
      return kExitDone;
    }
    if (!value || !printer.Shows(*value)) {
      ReportValueNotFound(command.keyPath, *command.valueName, err);
      return kExitFailed;
    }
    value->name = StoredSpelling(command.keyPath, value->name);
    out << '\n'
        << FullKeyName(command.keyPath) << '\n'
        << printer.Line(command.keyPath, *value) << "\n\n";
    return kExitDone;
  }
  key = platform::RegistryKey();
  out << '\n';
  if (command.search) {
    const Matcher matches(*command.search);
    size_t found = 0;
    if (command.recursive) {
      platform::WalkKeyTree(command.keyPath,
                            [&](const std::wstring& path, const std::vector<NamedValue>& values) {
                              found += PrintMatches(path, path.size() == command.keyPath.size(),
                                                    values, matches, printer, out);
                            });
    } else {
      found += PrintMatches(command.keyPath, true,
                            ReadAllValues(command.keyPath).value_or(std::vector<NamedValue>()),
                            matches, printer, out);
      for (const std::wstring& name : platform::ListSubkeyNames(command.keyPath)) {
        found += PrintMatches(SubkeyPath(command.keyPath, name), false, {}, matches, printer, out);
      }
    }
    out << "End of search: " << found << " match(es) found.\n";
    return kExitDone;
  }
  if (command.recursive) {
    // One walk, however deep the tree: opening each key by its path again
    // would cost time in proportion to its depth.
    platform::WalkKeyTree(command.keyPath,
                          [&](const std::wstring& path, const std::vector<NamedValue>& values) {
                            PrintKey(path, values, printer, /*always=*/true, out);
                          });
    return kExitDone;
  }
  PrintKey(command.keyPath, ReadAllValues(command.keyPath).value_or(std::vector<NamedValue>()),
           printer, /*always=*/false, out);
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
  if (command.valueName && !command.force && reader && HasValue(reader, *command.valueName)) {
    const bool damaged = !ReadValue(reader, *command.valueName);
    std::string label = ValueLabel(*command.valueName);
    label[0] = 'T';
    err << "ERROR: " << label << " already exists in " << FullKeyName(command.keyPath)
        << (damaged ? " (it cannot be read: " +
                          UnreadableReason(command.keyPath, *command.valueName) + ")"
                    : std::string())
        << "; add /f to overwrite it.\n";
    return kExitFailed;
  }
  // reg gives a key it makes (or one without it) an empty default value.
  const bool setsDefault = !command.valueName && !(reader && HasValue(reader, L""));
  reader = platform::RegistryKey();
  if (!platform::CreateKey(command.keyPath)) {
    err << "ERROR: Could not create the key " << FullKeyName(command.keyPath)
        << KeyFailureReason(command.keyPath, true) << ".\n";
    return kExitFailed;
  }
  if (!command.valueName && !setsDefault) {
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
  const RegValueData data =
      command.data.value_or(RegValueData{platform::kRegSz, std::vector<uint8_t>(2, 0)});
  const std::wstring name = command.valueName.value_or(std::wstring());
  if (!key.SetValue(name, data.type, data.bytes.data(), static_cast<uint32_t>(data.bytes.size()))) {
    err << "ERROR: Could not set " << ValueLabel(name) << " of " << FullKeyName(command.keyPath)
        << KeyFailureReason(command.keyPath, true) << ".\n";
    return kExitFailed;
  }
  out << kDoneMessage;
  return kExitDone;
}

int RunDelete(const RegCommand& command, std::ostream& out, std::ostream& err) {
  platform::RegistryKey key = OpenOrReport(command.keyPath, err);
  if (!key) return kExitFailed;
  if (command.valueName && !HasValue(key, *command.valueName)) {
    ReportValueNotFound(command.keyPath, *command.valueName, err);
    return kExitFailed;
  }
  key = platform::RegistryKey();  // a folder held open could keep the tree alive
  if (!command.force) {
    err << "ERROR: Refusing to delete "
        << (command.valueName   ? ValueLabel(*command.valueName) + " of "
            : command.allValues ? std::string("all values of ")
                                : std::string())
        << FullKeyName(command.keyPath)
        << (command.valueName || command.allValues ? "" : " and everything below it")
        << " without /f; add /f to confirm.\n";
    return kExitFailed;
  }
  if (command.allValues) {
    for (const std::wstring& name : platform::ListValueNames(command.keyPath)) {
      if (!platform::DeleteValue(command.keyPath, name)) {
        err << "ERROR: Could not delete " << ValueLabel(name) << " of "
            << FullKeyName(command.keyPath) << KeyFailureReason(command.keyPath, true)
            << "; the values listed before it were deleted.\n";
        return kExitFailed;
      }
    }
    out << kDoneMessage;
    return kExitDone;
  }
  if (command.valueName) {
    if (!platform::DeleteValue(command.keyPath, *command.valueName)) {
      err << "ERROR: Could not delete " << FullKeyName(command.keyPath)
          << KeyFailureReason(command.keyPath, true) << ".\n";
      return kExitFailed;
    }
    out << kDoneMessage;
    return kExitDone;
  }
  platform::TreeDeletion deletion = platform::DeleteKeyTreeWhole(command.keyPath);
  if (deletion.deleted) {
    out << kDoneMessage;
    return kExitDone;
  }
  err << "ERROR: Could not delete " << FullKeyName(command.keyPath) << ": "
      << Printable(deletion.problem);
  if (deletion.removed.empty()) {
    err << "; nothing was deleted.\n";
    return kExitFailed;
  }
  err << "; it stopped after removing:\n";
  for (const std::wstring& removed : deletion.removed) err << "  " << Printable(removed) << "\n";
  return kExitFailed;
}

}  // namespace zorvamx::tools
