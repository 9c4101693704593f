// Another process writing while this one reads: values are whole or
// absent, never torn, and the test writer reports misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/scratch_fixture.h"
#include "support/race_pattern.h"

namespace zorvamx::platform_test {
namespace {

using platform::KeyAccess;
using platform::RegistryKey;

using RegistryWriterTest = ScratchTest;

// A missing key and a missing value both give 0xFFFFFFFF, so this can't tell either from a stored
// 0xFFFFFFFF; the tests here expect small numbers.
uint32_t ReadDword(const std::wstring& key, const wchar_t* name) {
  RegistryKey opened = RegistryKey::Open(key, KeyAccess::kRead);
  uint32_t value = 0xFFFFFFFF, size = sizeof value;
  if (!opened || !opened.QueryValue(name, nullptr, &value, &size)) return 0xFFFFFFFF;
  return value;
}

TEST_F(RegistryWriterTest, ReaderNeverSeesATornValue) {
  constexpr uint32_t kWrites = 5000;
  // A value is one byte repeated, and its length follows from that byte, so a reader can check any
  // value it gets without knowing which write it came from.
  std::vector<uint8_t> first(test::RacePatternSize(test::RacePatternByte(0)),
                             test::RacePatternByte(0));
  // The first value is in place before the writer starts, so even the earliest read must succeed,
  // and a failed read means that a rewrite made the value vanish for a moment.
  WriteRaw(Key(L"Race"), L"R", platform::kRegBinary, first);
  RegistryKey reader = RegistryKey::Open(Key(L"Race"), KeyAccess::kRead);
  ASSERT_TRUE(reader);

  std::unique_ptr<platform::ChildProcess> writer =
      platform::ChildProcess::Start({platform::SiblingExecutable(L"zorvamx_test_writer"), L"race",
                                     Key(L"Race"), L"R", std::to_wstring(kWrites)});
  ASSERT_NE(writer, nullptr);
  int exitCode = -1;
  int reads = 0;
  int distinct = 0;
  uint8_t last = test::RacePatternByte(0);
  while (true) {
    // The writer's state is asked for only after each 200 reads, so at least 200 are made even if
    // it ends at once. WaitFor(0) gives -1 while the writer still runs, which keeps the loop
    // going.
    for (int i = 0; i < 200; ++i, ++reads) {
      uint8_t buffer[test::kRacePatternMaxSize + 8];
      uint32_t type = 0, size = sizeof buffer;
      ASSERT_TRUE(reader.QueryValue(L"R", &type, buffer, &size)) << "read " << reads;
      ASSERT_EQ(type, platform::kRegBinary);
      ASSERT_GE(size, 1u);
      // Two checks catch a mixed value: the length must belong to the first byte, and all other
      // bytes must equal that byte.
      ASSERT_EQ(size, test::RacePatternSize(buffer[0])) << "read " << reads;
      ASSERT_TRUE(std::all_of(buffer, buffer + size, [&](uint8_t b) { return b == buffer[0]; }))
          << "read " << reads;
      // This counts changes from one read to the next, not different values: a byte that returns
      // after another one counts again.
      if (buffer[0] != last) ++distinct;
      last = buffer[0];
    }
    exitCode = writer->WaitFor(0);
    if (exitCode != -1) break;
  }
  EXPECT_EQ(exitCode, 0);
  // Some reads must have fallen between writes for this to test anything.
  EXPECT_GT(distinct, 1) << reads << " reads";
  RecordProperty("reads", reads);
  RecordProperty("distinct_values_seen", distinct);
}

TEST_F(RegistryWriterTest, SetWritesEveryPairInOrder) {
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  // A is given twice and must end as 3, so the later pair wins. 0x10 is read as hexadecimal, hence
  // the 16 below.
  ASSERT_EQ(WriterExitCode({L"set", Key(L"K"), L"A", L"1", L"B", L"0x10", L"A", L"3"}), 0);
  EXPECT_EQ(ReadDword(Key(L"K"), L"A"), 3u);
  EXPECT_EQ(ReadDword(Key(L"K"), L"B"), 16u);
}

TEST_F(RegistryWriterTest, FlipEndsOnTheValueOfItsCount) {
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  // An odd count ends on 1 and an even one on 0, as the run with 4 shows.
  ASSERT_EQ(WriterExitCode({L"flip", Key(L"K"), L"F", L"3"}), 0);
  EXPECT_EQ(ReadDword(Key(L"K"), L"F"), 1u);
  ASSERT_EQ(WriterExitCode({L"flip", Key(L"K"), L"F", L"4", L"1"}), 0);
  EXPECT_EQ(ReadDword(Key(L"K"), L"F"), 0u);
}

TEST_F(RegistryWriterTest, BadUseFailsAndWritesNothing) {
  ASSERT_TRUE(platform::CreateKey(Key(L"K")));
  // One row has a good pair before a name without a number. As A must not appear either, the
  // writer has to check its arguments before it writes any. 4294967296 is one more than 32 bits
  // can hold.
  const std::vector<std::vector<std::wstring>> bad = {
      {},
      {L"paint", Key(L"K"), L"A", L"1"},
      {L"set", Key(L"K"), L"A"},
      {L"set", Key(L"K"), L"A", L"1", L"B"},
      {L"set", Key(L"K"), L"A", L"one"},
      {L"set", Key(L"K"), L"A", L"4294967296"},
      {L"set", Key(L"K"), L"A", L"-1"},
      {L"set", Key(L"Absent"), L"A", L"1"},
      {L"flip", Key(L"K"), L"A"},
      {L"flip", Key(L"K"), L"A", L"x"},
      {L"flip", Key(L"K"), L"A", L"2", L"5", L"extra"},
      {L"race", Key(L"K"), L"A", L"2", L"extra"},
  };
  for (const auto& arguments : bad) {
    std::wstring joined;
    for (const auto& argument : arguments) joined += argument + L" ";
    SCOPED_TRACE(std::string(joined.begin(), joined.end()));
    int code = WriterExitCode(arguments);
    EXPECT_NE(code, 0);
    // -1 would pass the check for non-zero, so a writer that hangs is ruled out separately from
    // one that reports misuse.
    EXPECT_NE(code, -1) << "the writer did not end";
  }
  EXPECT_TRUE(platform::ListValueNames(Key(L"K")).empty());
  // The writer must not create the key it was given, unlike the WriteDword short-hand.
  EXPECT_FALSE(RegistryKey::Open(Key(L"Absent"), KeyAccess::kRead));
}

}  // namespace
}  // namespace zorvamx::platform_test
