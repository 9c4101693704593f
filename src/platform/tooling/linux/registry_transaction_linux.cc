#include "platform/tooling/registry_transaction.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "platform/linux/change_journal_linux.h"
#include "platform/linux/folder_lock_linux.h"
#include "platform/linux/key_path_linux.h"
#include "platform/linux/staging_folder_linux.h"
#include "platform/linux/unique_fd_linux.h"
#include "platform/linux/value_file_linux.h"
#include "platform/linux/value_text_linux.h"
#include "platform/name_folding.h"
#include "platform/text_encoding.h"
#include "platform/tooling/linux/registry_admin_linux.h"

namespace zorvamx::platform {

namespace {

using standin::EntryKind;
using standin::UniqueFd;

// The text of value files held at once by a change of many values before it
// is journaled and made; a value larger than this is a group alone.
constexpr size_t kGroupBytes = 256 * 1024;

// The key a folder below the root stands for, for messages.
std::wstring KeyOfFolder(const std::string& folder) {
  std::wstring key = L"HKEY_LOCAL_MACHINE";
  size_t at = 0;
  while (at < folder.size()) {
    size_t slash = folder.find('/', at);
    if (slash == std::string::npos) slash = folder.size();
    key += L'\\';
    key += WideFromUtf8(standin::FileNameToName(folder.substr(at, slash - at), false));
    at = slash + 1;
  }
  return key;
}

std::wstring InWords(const standin::NotPutBack& left) {
  using Kind = standin::NotPutBack::Kind;
  std::wstring key = KeyOfFolder(left.folder);
  std::wstring value;
  if (left.kind == Kind::kValueChangedSince || left.kind == Kind::kValue) {
    std::string name = standin::FileNameToName(left.fileName, /*isValue=*/true);
    value = name.empty() ? L"the default value" : L"the value '" + WideFromUtf8(name) + L"'";
    value += L" of " + key;
  }
  switch (left.kind) {
    case Kind::kValueChangedSince:
      return value + L" was changed by another writer since; it is left as they set it";
    case Kind::kValue:
      return value + L" could not be put back";
    case Kind::kFolderLeft:
      return L"the new key " + key + L" remains (something else is in it now)";
    case Kind::kTreeNotBack:
      return L"the deleted key " + key + L" could not be put back";
  }
  return std::wstring();
}

// Changes of one key's values, journaled and then made a group at a time,
// so that what is held of them is one group, or one value larger than that.
class ValueGroup {
 public:
  // `*made` counts the changes made.
  ValueGroup(standin::ChangeJournal& journal, const std::string& folder, int keyFd, int stagingFd,
             size_t* made)
      : journal_(journal), folder_(folder), keyFd_(keyFd), stagingFd_(stagingFd), made_(made) {}

  // `*pending` is set until the change is made.
  void Add(standin::JournalValue value, bool* pending) {
    *pending = true;
    bytes_ += value.beforeText.size() + value.afterText.size();
    values_.push_back(std::move(value));
    pending_.push_back(pending);
  }

  bool Full() const { return bytes_ >= kGroupBytes; }

  // Journals the group, then makes it; false (errno set) at the first
  // change that cannot be.
  bool Make() {
    if (!values_.empty() && !journal_.ChangedValues(folder_, values_)) return false;
    for (const standin::JournalValue& value : values_) {
      bool done = value.after ? standin::WriteValueFile(
                                    keyFd_, stagingFd_, value.fileName, value.afterText,
                                    standin::Placement::kCreate) == standin::WriteResult::kWritten
                              : !value.before || unlinkat(keyFd_, value.fileName.c_str(), 0) == 0 ||
                                    errno == ENOENT;
      if (!done) return false;
      ++*made_;
    }
    for (bool* pending : pending_) *pending = false;
    values_.clear();
    pending_.clear();
    bytes_ = 0;
    return true;
  }

 private:
  standin::ChangeJournal& journal_;
  const std::string& folder_;
  int keyFd_;
  int stagingFd_;
  size_t* made_;
  std::vector<standin::JournalValue> values_;
  std::vector<bool*> pending_;
  size_t bytes_ = 0;
};

}  // namespace

struct RegistryTransaction::Impl {
  std::string root;
  UniqueFd rootFd;
  std::shared_ptr<const UniqueFd> staging;
  std::wstring problem;
  standin::ChangeJournal journal;
};

RegistryTransaction::RegistryTransaction() : impl_(new Impl()) {
  impl_->root = standin::MadeRoot();
  if (impl_->root.empty()) {
    impl_->problem = WideFromUtf8(standin::ChooseRootFolder().problem);
    return;
  }
  // Its first use in this process also takes over the journals of this
  // user's writers that were killed.
  impl_->staging = standin::StagingFolder(impl_->root);
  impl_->rootFd = standin::OpenRootFolder(impl_->root);
  const std::string where = impl_->root + "/" + standin::StagingFolderName();
  if (impl_->staging == nullptr || !impl_->rootFd) {
    impl_->problem = L"no folder of this user's own for the change's journal can be used (" +
                     WideFromUtf8(where) + L")";
  } else if (!impl_->journal.Start(impl_->rootFd.get(), impl_->staging->get())) {
    impl_->problem = L"the change's journal cannot be written in " + WideFromUtf8(where) + L": " +
                     WideFromUtf8(std::strerror(errno));
  }
}

RegistryTransaction::~RegistryTransaction() = default;

std::wstring RegistryTransaction::Problem() const { return impl_->problem; }

bool RegistryTransaction::CreateKey(std::wstring_view path) {
  if (!impl_->problem.empty()) return false;
  return standin::CreateKeyFolders(
      path, [this](const std::string& folder) { return impl_->journal.MadeFolder(folder); });
}

bool RegistryTransaction::DeleteKeyTree(std::wstring_view path, std::wstring* reason) {
  std::vector<std::string> names;
  if (!impl_->problem.empty() || !standin::SplitKeyPath(path, &names) || names.empty()) {
    errno = EINVAL;
    return false;
  }
  std::string leaf = names.back();
  names.pop_back();
  std::string relative;
  bool missing = false;
  UniqueFd parent = standin::OpenKeyFolder(impl_->root, names, &relative, &missing);
  std::string fileName;
  if (!parent) return missing;
  if (!standin::FindEntry(parent.get(), leaf, EntryKind::kKey, &fileName)) return true;
  std::string folder = relative.empty() ? fileName : relative + "/" + fileName;
  *reason =
      standin::TreeProblem(parent.get(), fileName, KeyOfFolder(folder), impl_->root + "/" + folder);
  if (!reason->empty()) {
    errno = EACCES;
    return false;
  }
  // Moved aside in one step, so that readers see it whole or gone; removed
  // once the whole change is made.
  std::string hidden = standin::HiddenTreeName();
  if (!impl_->journal.MovedFolder(folder, hidden)) return false;
  return renameat2(parent.get(), fileName.c_str(), parent.get(), hidden.c_str(),
                   RENAME_NOREPLACE) == 0;
}

bool RegistryTransaction::ChangeValues(std::wstring_view path, const ValueChanges& changes,
                                       size_t* failed) {
  *failed = 0;
  std::vector<std::string> names;
  if (!impl_->problem.empty() || !standin::SplitKeyPath(path, &names)) {
    errno = EINVAL;
    return false;
  }
  std::string relative;
  UniqueFd fd = standin::OpenKeyFolder(impl_->root, names, &relative);
  if (!fd) return false;
  standin::FolderLock lock(fd.get());
  if (!lock.Held()) {
    errno = lock.Error();
    return false;
  }
  // The folder read once; under the lock no other writer changes it.
  struct Slot {
    std::string fileName;
    bool absent = false;   // known to be no value; else its file is read when changed
    bool pending = false;  // in the group not yet made
  };
  std::map<std::u16string, Slot> slots;
  standin::ForEachEntry(fd.get(), EntryKind::kValue, [&](const standin::Entry& entry) {
    slots.emplace(FoldUtf8Name(entry.name), Slot{entry.fileName, false, false});
    return true;
  });
  std::set<std::string> subkeys;
  standin::ForEachEntry(fd.get(), EntryKind::kKey, [&](const standin::Entry& entry) {
    subkeys.insert(entry.fileName);
    return true;
  });
  // What each change finds and leaves, recorded before it is made.
  ValueGroup group(impl_->journal, relative, fd.get(), impl_->staging->get(), failed);
  bool stopped = false;
  int error = 0;
  changes([&](const ValueChange& change) {
    std::string utf8;
    if (!standin::NameToUtf8(change.name, &utf8)) {
      error = EINVAL;
      return false;
    }
    auto [it, added] = slots.try_emplace(FoldUtf8Name(utf8));
    Slot& slot = it->second;
    if (added) {
      slot.fileName = standin::NameToFileName(utf8, /*isValue=*/true);
      slot.absent = true;
      if (!change.remove && subkeys.count(slot.fileName) != 0) {
        error = EISDIR;
        return false;
      }
    }
    // What an earlier change of the group leaves is read back once made.
    if (slot.pending && !group.Make()) {
      stopped = true;
      return false;
    }
    standin::JournalValue value;
    value.fileName = slot.fileName;
    if (!slot.absent) {
      standin::ReadResult read = standin::ReadValueText(fd.get(), slot.fileName, &value.beforeText);
      if (read == standin::ReadResult::kUnreadable) {
        error = EIO;
        return false;
      }
      value.before = read == standin::ReadResult::kRead;
    }
    value.after = !change.remove;
    if (value.after) value.afterText = standin::FormatValue(change.type, change.data, change.size);
    slot.absent = !value.after;
    group.Add(std::move(value), &slot.pending);
    stopped = group.Full() && !group.Make();
    return !stopped;
  });
  if (stopped || !group.Make()) return false;
  if (error != 0) errno = error;
  return error == 0;
}

bool RegistryTransaction::Commit() { return impl_->problem.empty() && impl_->journal.Commit(); }

TransactionUndo RegistryTransaction::Undo() {
  standin::UndoOutcome outcome = impl_->journal.Undo();
  TransactionUndo undo;
  undo.undone = outcome.undone;
  for (const standin::NotPutBack& left : outcome.notPutBack)
    undo.notUndone.push_back(InWords(left));
  return undo;
}

}  // namespace zorvamx::platform
