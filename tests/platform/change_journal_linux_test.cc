// The change journal behind the tools' all-or-nothing changes: what it
// records is read back from its file to undo it (values of any size, many
// records, newest first) or finish it, and a journal left by a writer that
// was killed is taken over by the next one: its last record cut short, or
// written in the form earlier builds wrote.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/change_journal_linux.h"
#include "platform/linux/folder_tree_linux.h"
#include "platform/linux/key_path_linux.h"
#include "platform/linux/staging_folder_linux.h"
#include "platform/linux/value_file_linux.h"
#include "platform/linux/value_text_linux.h"
#include "platform/linux/writer_identity_linux.h"
#include "platform/scratch_fixture.h"
#include "platform/tooling/registry_transaction.h"
#include "support/fork_child.h"

namespace zorvamx::platform_test {
namespace {

namespace standin = platform::standin;

constexpr uint32_t kBinary = 3;  // REG_BINARY
constexpr size_t kLarge = standin::kMaxValueBytes;
const std::vector<uint8_t> kOther = {1};  // the key's value when a case names none

using Data = std::optional<std::vector<uint8_t>>;  // nullopt: no such value
using Values = std::map<std::wstring, Data>;

std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

struct Change {
  std::wstring name;
  Data data;  // nullopt: deleted
};

class JournalTest : public ScratchTest {
 protected:
  void SetUp() override {
    for (const auto& [name, data] : Initial()) {
      if (data) WriteRaw(Key(L"K"), name, kBinary, *data);
    }
    if (Initial().empty()) WriteRaw(Key(L"K"), L"Other", kBinary, kOther);
  }

  virtual Values Initial() const { return Values(); }

  std::string Root() const { return scratch_.rootFolder(); }

  Data Read(const std::wstring& key, const std::wstring& name) const {
    platform::RegistryKey open = platform::RegistryKey::Open(key, platform::KeyAccess::kRead);
    std::vector<uint8_t> data(kLarge + 1);
    uint32_t size = static_cast<uint32_t>(data.size());
    uint32_t type = 0;
    if (!open || !open.QueryValue(name, &type, data.data(), &size)) return std::nullopt;
    data.resize(size);
    return data;
  }

  // Each value of `expected` as it says, in the key K.
  void ExpectValues(const Values& expected, const char* when) const {
    for (const auto& [name, data] : expected) {
      Data now = Read(Key(L"K"), name);
      EXPECT_EQ(now.has_value(), data.has_value())
          << when << ": " << ::testing::PrintToString(name);
      if (now && data) {
        EXPECT_TRUE(*now == *data) << when << ": " << ::testing::PrintToString(name);
      }
    }
  }

  static bool Apply(platform::RegistryTransaction& transaction, const std::wstring& key,
                    const std::vector<Change>& changes, size_t* failed) {
    return transaction.ChangeValues(
        key,
        [&changes](const std::function<bool(const platform::ValueChange&)>& take) {
          for (const Change& change : changes) {
            const std::vector<uint8_t>* data = change.data ? &*change.data : nullptr;
            if (!take(platform::ValueChange{change.name, data == nullptr, kBinary,
                                            data ? data->data() : nullptr,
                                            data ? data->size() : 0})) {
              return;
            }
          }
        },
        failed);
  }

  std::vector<std::string> Journals() const {
    std::vector<std::string> found;
    standin::UniqueFd staging(
        open((Root() + "/" + standin::StagingFolderName()).c_str(), O_RDONLY | O_DIRECTORY));
    standin::ForEachFile(staging.get(), [&](const std::string& name, bool) {
      if (name.rfind(".journal-", 0) == 0) found.push_back(name);
    });
    return found;
  }

  // What the next writer of this user does first.
  void TakeOver() const {
    standin::UniqueFd rootFd = standin::OpenRootFolder(Root());
    std::shared_ptr<const standin::UniqueFd> staging = standin::StagingFolder(Root());
    ASSERT_TRUE(rootFd && staging != nullptr);
    standin::TakeOverEndedJournals(rootFd.get(), staging->get());
  }

  // The folder of the key K below the root, as the journal names it.
  std::string Folder() const {
    std::vector<std::string> names;
    std::string relative;
    EXPECT_TRUE(standin::SplitKeyPath(Key(L"K"), &names));
    EXPECT_TRUE(standin::OpenKeyFolder(Root(), names, &relative));
    return relative;
  }
};

// ------------------------------------------------ undone from the file

struct UndoCase {
  const char* label;
  Values initial;
  std::vector<std::vector<Change>> calls;  // each one ChangeValues of the key K
  Values after;
};

std::ostream& operator<<(std::ostream& out, const UndoCase& c) { return out << c.label; }

class UndoTest : public JournalTest, public ::testing::WithParamInterface<UndoCase> {
 protected:
  Values Initial() const override { return GetParam().initial; }
};

// Made, then undone: the key as it was, every change put back; made again
// and committed: the key as the changes leave it, and no journal either way.
TEST_P(UndoTest, IsPutBackAsItWasOrCommitted) {
  const UndoCase& c = GetParam();
  size_t changes = 0;
  {
    platform::RegistryTransaction transaction;
    ASSERT_EQ(transaction.Problem(), L"");
    for (const std::vector<Change>& call : c.calls) {
      size_t failed = 0;
      ASSERT_TRUE(Apply(transaction, Key(L"K"), call, &failed)) << std::strerror(errno);
      EXPECT_EQ(failed, call.size());
      changes += call.size();
    }
    ExpectValues(c.after, "made");
    platform::TransactionUndo undo = transaction.Undo();
    EXPECT_EQ(undo.undone, changes);
    EXPECT_EQ(undo.notUndone, std::vector<std::wstring>());
  }
  ExpectValues(c.initial, "undone");
  EXPECT_EQ(Journals(), std::vector<std::string>());
  {
    platform::RegistryTransaction transaction;
    size_t failed = 0;
    for (const std::vector<Change>& call : c.calls) {
      ASSERT_TRUE(Apply(transaction, Key(L"K"), call, &failed));
    }
    ASSERT_TRUE(transaction.Commit());
  }
  ExpectValues(c.after, "committed");
  EXPECT_EQ(Journals(), std::vector<std::string>());
}

// Sizes around the group a transaction journals at once (256 KiB of value
// text, three characters a byte of binary data).
const size_t kPastGroup = 100 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Table, UndoTest,
    ::testing::Values(
        UndoCase{
            "LargeValuesReplacedMadeAndDeleted",
            {{L"Big", Bytes(kLarge, 1)}, {L"Gone", Bytes(kLarge, 2)}, {L"New", std::nullopt}},
            {{{L"Big", Bytes(kLarge, 3)}, {L"New", Bytes(kLarge, 4)}, {L"Gone", std::nullopt}}},
            {{L"Big", Bytes(kLarge, 3)}, {L"New", Bytes(kLarge, 4)}, {L"Gone", std::nullopt}}},
        UndoCase{"AValueChangedAgainInOneGroup",
                 {{L"A", Bytes(4, 0)}, {L"B", std::nullopt}},
                 {{{L"A", Bytes(4, 1)},
                   {L"B", Bytes(8, 1)},
                   {L"a", Bytes(4, 2)},
                   {L"A", std::nullopt},
                   {L"A", Bytes(4, 3)}}},
                 {{L"A", Bytes(4, 3)}, {L"B", Bytes(8, 1)}}},
        UndoCase{
            "ChangesPastAGroupsSize",
            {{L"A", Bytes(kPastGroup, 0)}, {L"C", std::nullopt}},
            {{{L"A", Bytes(kPastGroup, 1)},
              {L"B", Bytes(kPastGroup, 2)},
              {L"C", Bytes(kPastGroup, 3)},
              {L"A", Bytes(kPastGroup, 4)},
              {L"C", std::nullopt},
              {L"B", Bytes(kPastGroup, 5)}}},
            {{L"A", Bytes(kPastGroup, 4)}, {L"B", Bytes(kPastGroup, 5)}, {L"C", std::nullopt}}},
        UndoCase{"OverSeveralCalls",
                 {{L"A", Bytes(4, 0)}},
                 {{{L"A", Bytes(4, 1)}},
                  {{L"A", Bytes(4, 2)}, {L"B", Bytes(4, 1)}},
                  {{L"B", std::nullopt}}},
                 {{L"A", Bytes(4, 2)}, {L"B", std::nullopt}}}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return info.param.label; });

// More records than one stretch of undoing holds: every one is put back,
// newest first (oldest first, each would find its value changed since, and
// the keys made first would not be empty yet).
TEST_F(JournalTest, ManyRecordsAreUndoneNewestFirst) {
  constexpr size_t kCalls = 9;
  constexpr size_t kValues = 500;
  const std::vector<std::wstring> made = {Key(L"K\\N"), Key(L"K\\N\\N"), Key(L"K\\N\\N\\N")};
  platform::RegistryTransaction transaction;
  for (size_t call = 0; call < kCalls; ++call) {
    if (call % 3 == 1) {
      ASSERT_TRUE(transaction.CreateKey(made[call / 3]));
    }
    std::vector<Change> changes;
    for (size_t i = 0; i < kValues; ++i) {
      changes.push_back({L"V" + std::to_wstring(i), Bytes(4, static_cast<uint8_t>(call))});
    }
    size_t failed = 0;
    ASSERT_TRUE(Apply(transaction, Key(L"K"), changes, &failed));
  }
  platform::TransactionUndo undo = transaction.Undo();
  EXPECT_EQ(undo.notUndone, std::vector<std::wstring>());
  EXPECT_EQ(undo.undone, kCalls * kValues + made.size());
  ExpectValues({{L"V0", std::nullopt}, {L"V499", std::nullopt}, {L"Other", kOther}}, "undone");
  EXPECT_FALSE(platform::RegistryKey::Open(made[0], platform::KeyAccess::kRead));
}

// A change that cannot be made stops the rest; what came before it is made
// (and journaled), and undone with the transaction.
TEST_F(JournalTest, StopsAtTheChangeThatFails) {
  platform::RegistryTransaction transaction;
  ASSERT_TRUE(transaction.CreateKey(Key(L"K\\Sub")));
  size_t failed = 0;
  errno = 0;
  EXPECT_FALSE(Apply(transaction, Key(L"K"),
                     {{L"A", Bytes(4, 1)},
                      {L"B", Bytes(kPastGroup * 3, 2)},
                      {L"Sub", Bytes(4, 3)},
                      {L"C", Bytes(4, 4)}},
                     &failed));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(failed, 2u);
  ExpectValues({{L"A", Bytes(4, 1)}, {L"B", Bytes(kPastGroup * 3, 2)}, {L"C", std::nullopt}},
               "stopped");
  EXPECT_EQ(transaction.Undo().notUndone, std::vector<std::wstring>());
  ExpectValues({{L"A", std::nullopt}, {L"B", std::nullopt}}, "undone");
}

// ------------------------------------------------ taken over

// A transaction of large values killed before its commit: the next writer
// reads the values back from the journal and puts them back.
TEST_F(JournalTest, AKilledTransactionOfLargeValuesIsUndone) {
  WriteRaw(Key(L"K"), L"Big", kBinary, Bytes(kLarge, 1));
  pid_t child = zorvamx::testing::Fork([&] {
    platform::RegistryTransaction transaction;
    size_t failed = 0;
    if (!Apply(transaction, Key(L"K"),
               {{L"Big", Bytes(kLarge, 2)}, {L"New", Bytes(kLarge, 3)}, {L"Other", std::nullopt}},
               &failed)) {
      return 1;
    }
    raise(SIGKILL);
    return 2;
  });
  ASSERT_EQ(zorvamx::testing::Reap(child, 60000), 128 + SIGKILL);
  ExpectValues({{L"Big", Bytes(kLarge, 2)}, {L"New", Bytes(kLarge, 3)}}, "killed");
  ASSERT_EQ(Journals().size(), 1u);
  TakeOver();
  ExpectValues({{L"Big", Bytes(kLarge, 1)}, {L"New", std::nullopt}, {L"Other", kOther}},
               "taken over");
  EXPECT_EQ(Journals(), std::vector<std::string>());
}

struct CutCase {
  const char* label;
  off_t (*kept)(off_t recordBytes);  // what is left of the last record
};

std::ostream& operator<<(std::ostream& out, const CutCase& c) { return out << c.label; }

class CutRecordTest : public JournalTest, public ::testing::WithParamInterface<CutCase> {};

// A writer killed while writing a record: the records before it are undone,
// the one cut short is not acted on. (Its change is made here although no
// writer makes it before the record is whole: left as it is, it shows that
// nothing read from the cut record was written back.)
TEST_P(CutRecordTest, TheRecordsBeforeItAreUndone) {
  WriteRaw(Key(L"K"), L"V", kBinary, Bytes(kLarge, 1));
  WriteRaw(Key(L"K"), L"W", kBinary, Bytes(kPastGroup, 1));
  const std::string folder = Folder();
  auto kept = GetParam().kept;
  pid_t child = zorvamx::testing::Fork([&] {
    standin::UniqueFd rootFd = standin::OpenRootFolder(Root());
    std::shared_ptr<const standin::UniqueFd> staging = standin::StagingFolder(Root());
    standin::UniqueFd key = standin::OpenFolderBelow(rootFd.get(), folder);
    standin::ChangeJournal journal;
    if (!key || staging == nullptr || !journal.Start(rootFd.get(), staging->get())) return 1;
    std::string journalName = Journals().at(0);
    auto changeOne = [&](const std::string& name, const std::vector<uint8_t>& data) {
      standin::JournalValue value;
      value.fileName = name;
      value.before =
          standin::ReadValueText(key.get(), name, &value.beforeText) == standin::ReadResult::kRead;
      value.after = true;
      value.afterText = standin::FormatValue(kBinary, data.data(), data.size());
      return journal.ChangedValues(folder, {value}) &&
             standin::WriteValueFile(key.get(), staging->get(), name, value.afterText,
                                     standin::Placement::kCreate) == standin::WriteResult::kWritten;
    };
    struct stat st;
    if (!changeOne("V", Bytes(kLarge, 2)) ||
        fstatat(staging->get(), journalName.c_str(), &st, 0) != 0) {
      return 1;
    }
    const off_t whole = st.st_size;
    if (!changeOne("W", Bytes(kPastGroup, 2)) ||
        fstatat(staging->get(), journalName.c_str(), &st, 0) != 0) {
      return 1;
    }
    standin::UniqueFd file(openat(staging->get(), journalName.c_str(), O_WRONLY));
    if (!file || ftruncate(file.get(), whole + kept(st.st_size - whole)) != 0) return 1;
    raise(SIGKILL);
    return 2;
  });
  ASSERT_EQ(zorvamx::testing::Reap(child, 60000), 128 + SIGKILL);
  TakeOver();
  ExpectValues({{L"V", Bytes(kLarge, 1)}, {L"W", Bytes(kPastGroup, 2)}}, "taken over");
  EXPECT_EQ(Journals(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutRecordTest,
    ::testing::Values(CutCase{"AfterItsLetter", [](off_t) -> off_t { return 1; }},
                      CutCase{"InsideTheFirstLength", [](off_t) -> off_t { return 2; }},
                      CutCase{"InsideTheTextBefore", [](off_t size) { return size / 4; }},
                      CutCase{"InsideTheTextAfter", [](off_t size) { return size * 3 / 4; }},
                      CutCase{"AllButItsNewline", [](off_t size) { return size - 1; }}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.label; });

// The tag of a writer that has ended.
std::string EndedWriterTag() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::string();
  pid_t child = zorvamx::testing::Fork([&] {
    std::string tag = standin::ThisWriterTag();
    return write(pipeFds[1], tag.data(), tag.size()) == static_cast<ssize_t>(tag.size()) ? 0 : 1;
  });
  close(pipeFds[1]);
  char tag[128] = {};
  ssize_t n = read(pipeFds[0], tag, sizeof tag - 1);
  close(pipeFds[0]);
  if (zorvamx::testing::Reap(child, 60000) != 0 || n <= 0) return std::string();
  return std::string(tag, static_cast<size_t>(n));
}

std::string Field(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

class EarlierJournalTest : public JournalTest, public ::testing::WithParamInterface<bool> {};

// A journal as every build has written it, left by a writer that ended: a
// key folder made, a value changed, a tree moved aside; undone without its
// commit record, finished with it.
TEST_P(EarlierJournalTest, IsUndoneOrFinished) {
  const bool committed = GetParam();
  const std::string tag = EndedWriterTag();
  ASSERT_FALSE(tag.empty());
  const std::string folder = Folder();
  const std::string hidden = ".deleted-" + tag + "-0";
  const std::string before = standin::FormatValue(kBinary, Bytes(3, 1).data(), 3);
  const std::string after = standin::FormatValue(kBinary, Bytes(3, 2).data(), 3);
  WriteRaw(Key(L"K"), L"V", kBinary, Bytes(3, 2));
  WriteRaw(Key(L"K\\Old"), L"x", kBinary, Bytes(1, 0));
  ASSERT_TRUE(platform::CreateKey(Key(L"K\\Made")));
  const std::string keyFolder = Root() + "/" + folder;
  ASSERT_EQ(rename((keyFolder + "/Old").c_str(), (keyFolder + "/" + hidden).c_str()), 0);
  std::string text = "M" + Field(folder + "/Made") + "\n" + "V" + Field(folder) + Field("V") +
                     Field(before) + Field(after) + "\n" + "D" + Field(folder + "/Old") +
                     Field(hidden) + "\n" + (committed ? "C\n" : "");
  const std::string journal =
      Root() + "/" + standin::StagingFolderName() + "/.journal-" + tag + "-0";
  {
    standin::UniqueFd out(open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    ASSERT_TRUE(out);
    ASSERT_EQ(write(out.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  TakeOver();
  ExpectValues({{L"V", Bytes(3, committed ? 2 : 1)}}, "taken over");
  EXPECT_EQ(
      static_cast<bool>(platform::RegistryKey::Open(Key(L"K\\Made"), platform::KeyAccess::kRead)),
      committed);
  EXPECT_EQ(Read(Key(L"K\\Old"), L"x").has_value(), !committed);
  EXPECT_NE(access((keyFolder + "/" + hidden).c_str(), F_OK), 0);
  EXPECT_EQ(Journals(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(CommittedOrNot, EarlierJournalTest, ::testing::Bool());

}  // namespace
}  // namespace zorvamx::platform_test
