// zorvamx-reg copy and compare: two key trees side by side.
#include <map>
#include <string>
#include <vector>

#include "common/text_checks.h"
#include "common/value_format.h"
#include "common/value_reader.h"
#include "platform/name_folding.h"
#include "platform/tooling/registry_admin.h"
#include "registry/reg_checks.h"
#include "registry/reg_commands.h"
#include "registry/reg_import.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

// One key of a tree: its path below the top and its values.
struct TreeKey {
  // Being relative to the top, it lets keys from two different trees be matched or moved: "\B"
  // stands for "X\B" in one and "Y\B" in the other.
  std::wstring below;  // "" for the top, else "\A\B" in stored spelling
  std::vector<NamedValue> values;
};

// The key at `top` and, `recursive`, everything below it, in walk order.
// Without `recursive` the direct subkeys are listed without their values.
bool ReadTree(const std::wstring& top, bool recursive, std::vector<TreeKey>* keys,
              bool* subkeysOnly) {
  *subkeysOnly = !recursive;
  if (recursive) {
    // When the walk fails, `keys` may already hold part of the tree, so callers must discard it on
    // false.
    return platform::WalkKeyTree(
        top, [&](const std::wstring& path, const std::vector<NamedValue>& values) {
          keys->push_back(TreeKey{path.substr(top.size()), values});
        });
  }
  std::optional<std::vector<NamedValue>> values = ReadAllValues(top);
  if (!values) return false;
  keys->push_back(TreeKey{std::wstring(), std::move(*values)});
  for (const std::wstring& name : platform::ListSubkeyNames(top)) {
    // These entries have an empty value list because the values were not read, not because there
    // are none; `subkeysOnly` tells the caller so.
    keys->push_back(TreeKey{L"\\" + name, {}});
  }
  return true;
}

// Turns a path below the top back into a full one: "A" and "\B" give "A\B". An empty top must not
// leave a leading backslash, so "" and "\B" give "B".
std::wstring Join(const std::wstring& top, const std::wstring& below) {
  if (below.empty()) return top;
  return top.empty() ? below.substr(1) : top + below;
}

}  // namespace

int RunCopy(const RegCommand& command, std::ostream& out, std::ostream& err) {
  if (!OpenOrReport(command.keyPath, err)) return kExitFailed;
  std::vector<TreeKey> keys;
  bool subkeysOnly = false;
  if (!ReadTree(command.keyPath, command.recursive, &keys, &subkeysOnly)) {
    err << "ERROR: cannot read " << FullKeyName(command.keyPath) << " whole"
        << KeyFailureReason(command.keyPath, false) << "; nothing was changed.\n";
    return kExitFailed;
  }
  // The copy as the entries of a .reg file, so that it is checked whole
  // and applied all or nothing as an import is.
  RegFileEntries entries;
  for (const TreeKey& key : keys) {
    if (subkeysOnly && !key.below.empty()) continue;  // without /s only the values
    RegFileEntry make;
    make.keyPath = Join(command.keyPath2, key.below);
    entries.Add(make);
    platform::RegistryKey target =
        platform::RegistryKey::Open(make.keyPath, platform::KeyAccess::kRead);
    for (const NamedValue& value : key.values) {
      const std::wstring source = Join(command.keyPath, key.below);
      if (!value.readable) {
        err << "ERROR: " << ValueLabel(value.name) << " of " << FullKeyName(source)
            << " cannot be read (" << UnreadableReason(source, value.name)
            << "); nothing was changed.\n";
        return kExitFailed;
      }
      if (!command.force && target && HasValue(target, value.name)) {
        err << "ERROR: " << ValueLabel(value.name) << " already exists in "
            << FullKeyName(make.keyPath) << "; add /f to overwrite; nothing was changed.\n";
        return kExitFailed;
      }
      RegFileEntry set;
      set.kind = RegFileEntry::Kind::kSetValue;
      set.valueName = value.name;
      set.type = value.type;
      set.bytes = value.data;
      entries.Add(set);
    }
  }
  return ApplyAllOrNothing(entries, std::string(), out, err);
}

namespace {

// What compare prints for one key and how many differences it found.
class Comparison {
 public:
  // Holds references to the command and the stream, so both must outlive the comparison.
  Comparison(const RegCommand& command, std::ostream& out) : command_(command), out_(out) {}

  void Keys(const std::vector<TreeKey>& first, const std::vector<TreeKey>& second) {
    // Maps folded paths to keys for a match that ignores case. The pointers lead into `second`,
    // which must not change while the map is in use.
    std::map<std::u16string, const TreeKey*> others;
    for (const TreeKey& key : second) others.emplace(platform::FoldName(key.below), &key);
    std::map<std::u16string, bool> seen;
    for (const TreeKey& key : first) {
      auto other = others.find(platform::FoldName(key.below));
      seen[platform::FoldName(key.below)] = true;
      if (other == others.end()) {
        Key('<', Join(command_.keyPath, key.below));
        continue;
      }
      // The top keys always pair up, as both have an empty path below the top, so only keys under
      // them are listed as equal. Keys read without values pass through Values with nothing to
      // compare, and just their presence counts.
      if (!key.below.empty()) Key('=', Join(command_.keyPath, key.below));
      Values(key, *other->second);
    }
    // Keys found only in the second tree come last, after the first tree's walk order.
    for (const TreeKey& key : second) {
      if (seen.count(platform::FoldName(key.below)) == 0)
        Key('>', Join(command_.keyPath2, key.below));
    }
  }

  size_t differences() const { return differences_; }

 private:
  // Decides printing only. Differences are counted whether shown or not, so the output choice
  // cannot alter the result or exit code.
  bool Shows(char symbol) const {
    switch (command_.compareOutput) {
      case CompareOutput::kAll:
        return true;
      case CompareOutput::kDifferences:
        return symbol != '=';
      case CompareOutput::kSame:
        return symbol == '=';
      case CompareOutput::kNothing:
        return false;
    }
    return false;
  }

  void Key(char symbol, const std::wstring& path) {
    if (symbol != '=') ++differences_;
    if (Shows(symbol)) out_ << symbol << " Key: " << FullKeyName(path) << "\n";
  }

  void Value(char symbol, const std::wstring& path, const NamedValue& value) {
    if (!Shows(symbol)) return;
    std::string line = value.readable
                           ? FormatValueLine(value.name, value.type, value.data)
                           : DamagedValueLine(value.name, UnreadableReason(path, value.name));
    out_ << "Value: " << FullKeyName(path) << "\n" << symbol << ' ' << line.substr(4) << "\n";
  }

  bool Selected(const NamedValue& value) const {
    return !command_.valueName ||
           platform::FoldName(value.name) == platform::FoldName(*command_.valueName);
  }

  // Pairs values by folded name and takes matched ones out of the map, leaving those only the
  // second key has. With a=1, b=2 against B=3, c=4, a gives "<", b gives "<" and ">", and c gives
  // ">": three differences.
  void Values(const TreeKey& first, const TreeKey& second) {
    const std::wstring a = Join(command_.keyPath, first.below);
    const std::wstring b = Join(command_.keyPath2, second.below);
    std::map<std::u16string, const NamedValue*> others;
    for (const NamedValue& value : second.values) {
      if (Selected(value)) others.emplace(platform::FoldName(value.name), &value);
    }
    for (const NamedValue& value : first.values) {
      if (!Selected(value)) continue;
      auto other = others.find(platform::FoldName(value.name));
      if (other == others.end()) {
        ++differences_;
        Value('<', a, value);
        continue;
      }
      const NamedValue& twin = *other->second;
      // A damaged value never counts as equal, even to another damaged one, since their data
      // cannot be compared.
      const bool same =
          value.readable && twin.readable && value.type == twin.type && value.data == twin.data;
      // `twin` refers to the value in the second key's list, not to the map entry, so it stays
      // valid after the erase.
      others.erase(other);
      if (same) {
        Value('=', a, value);
        continue;
      }
      ++differences_;
      Value('<', a, value);
      Value('>', b, twin);
    }
    for (const auto& [folded, value] : others) {
      ++differences_;
      Value('>', b, *value);
    }
  }

  const RegCommand& command_;
  std::ostream& out_;
  // Counts keys and values alike.
  size_t differences_ = 0;
};

}  // namespace

int RunCompare(const RegCommand& command, std::ostream& out, std::ostream& err) {
  if (!OpenOrReport(command.keyPath, err) || !OpenOrReport(command.keyPath2, err)) {
    return kExitFailed;
  }
  std::vector<TreeKey> first, second;
  bool subkeysOnly = false;
  // Only the values are compared when one is named.
  const bool recursive = command.recursive && !command.valueName;
  // Both keys opened a moment ago, so failing to read one now is put down to a change in between.
  if (!ReadTree(command.keyPath, recursive, &first, &subkeysOnly) ||
      !ReadTree(command.keyPath2, recursive, &second, &subkeysOnly)) {
    err << "ERROR: a key changed while it was compared.\n";
    return kExitFailed;
  }
  // Recursion is off here, so ReadTree has put the top key first and the subkeys after it. Keeping
  // one entry stops the subkeys from counting as differences.
  if (command.valueName) {
    first.resize(1);
    second.resize(1);
  }
  Comparison comparison(command, out);
  comparison.Keys(first, second);
  out << "\nResult Compared: " << (comparison.differences() == 0 ? "Identical" : "Different")
      << "\n"
      << kDoneMessage;
  // Differing keys are a result, not a failure, and have an exit code of their own so that scripts
  // can tell the two apart.
  return comparison.differences() == 0 ? kExitDone : kExitDifferent;
}

}  // namespace zorvamx::tools
