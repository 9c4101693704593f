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
#include "platform/name_folding.h"
#include "platform/text_encoding.h"
#include "platform/tooling/linux/registry_admin_linux.h"

namespace zorvamx::platform {

namespace {

using standin::EntryKind;
using standin::UniqueFd;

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

bool RegistryTransaction::ChangeValues(std::wstring_view path,
                                       const std::vector<ValueChange>& changes, size_t* failed) {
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
    bool read = false;  // its text is known
    bool present = false;
    std::string text;
  };
  std::map<std::u16string, Slot> slots;
  standin::ForEachEntry(fd.get(), EntryKind::kValue, [&](const standin::Entry& entry) {
    slots.emplace(FoldUtf8Name(entry.name), Slot{entry.fileName, false, true, std::string()});
    return true;
  });
  std::set<std::string> subkeys;
  standin::ForEachEntry(fd.get(), EntryKind::kKey, [&](const standin::Entry& entry) {
    subkeys.insert(entry.fileName);
    return true;
  });
  // What each change finds and leaves, recorded before any is made.
  std::vector<standin::JournalValue> planned;
  planned.reserve(changes.size());
  int error = 0;
  for (const ValueChange& change : changes) {
    std::string utf8;
    if (!standin::NameToUtf8(change.name, &utf8)) {
      error = EINVAL;
      break;
    }
    auto [it, added] = slots.try_emplace(FoldUtf8Name(utf8));
    Slot& slot = it->second;
    if (added) {
      slot.fileName = standin::NameToFileName(utf8, /*isValue=*/true);
      slot.read = true;
      if (!change.remove && subkeys.count(slot.fileName) != 0) {
        error = EISDIR;
        break;
      }
    }
    if (!slot.read) {
      standin::ReadResult read = standin::ReadValueText(fd.get(), slot.fileName, &slot.text);
      if (read == standin::ReadResult::kUnreadable) {
        error = EIO;
        break;
      }
      slot.read = true;
      slot.present = read == standin::ReadResult::kRead;
    }
    standin::JournalValue value;
    value.fileName = slot.fileName;
    value.before = slot.present;
    value.beforeText = slot.text;
    value.after = !change.remove;
    if (value.after) {
      value.afterText = standin::FormatValue(change.type, change.data.data(), change.data.size());
    }
    slot.present = value.after;
    slot.text = value.afterText;
    planned.push_back(std::move(value));
  }
  if (!planned.empty() && !impl_->journal.ChangedValues(relative, planned)) return false;
  const int stagingFd = impl_->staging->get();
  for (size_t i = 0; i < planned.size(); ++i) {
    const standin::JournalValue& value = planned[i];
    bool done = value.after ? standin::WriteValueFile(
                                  fd.get(), stagingFd, value.fileName, value.afterText,
                                  standin::Placement::kCreate) == standin::WriteResult::kWritten
                            : !value.before || unlinkat(fd.get(), value.fileName.c_str(), 0) == 0 ||
                                  errno == ENOENT;
    if (!done) {
      *failed = i;
      return false;
    }
  }
  *failed = planned.size();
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
