#include "registry/reg_command_line.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "common/value_format.h"

namespace zorvamx::tools {
namespace {

using Args = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

constexpr char kKey[] = "HKLM\\SOFTWARE\\Halvorn\\ZORVAAPO\\Settings";

struct BadCase {
  Args args;
  std::string errorPart;  // the message must say what is wrong
};

std::ostream& operator<<(std::ostream& out, const BadCase& c) {
  for (const std::string& arg : c.args) out << '[' << arg << ']';
  return out;
}

class RefusedCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusedCommandLine, SaysWhatIsWrong) {
  RegParseResult result = ParseRegCommandLine(GetParam().args);
  EXPECT_FALSE(result.command.has_value());
  EXPECT_NE(result.error.find(GetParam().errorPart), std::string::npos) << result.error;
}

Args AddDword(const std::string& data) {
  return {"add", kKey, "/v", "ZorvaEnabled", "/t", "REG_DWORD", "/d", data, "/f"};
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCommandLine,
    ::testing::Values(
        BadCase{{}, "Missing command"},
        BadCase{{"frob", kKey}, "Unknown command 'frob'"},
        BadCase{{"query"}, "Missing key name"},
        BadCase{{"add", "/v", "x"}, "Missing key name"},
        // Roots other than the machine-wide one.
        BadCase{{"query", "HKCU\\Software"}, "root must be HKLM"},
        BadCase{{"query", "HKEY_CURRENT_USER\\Software"}, "root must be HKLM"},
        BadCase{{"query", "SOFTWARE\\Halvorn"}, "root must be HKLM"},
        // What an unquoted key becomes in a POSIX shell.
        BadCase{{"query", "HKLMSOFTWAREHalvorn"}, "quote the key"},
        // Paths that would leave the key they are written in.
        BadCase{{"query", "HKLM\\SOFTWARE\\..\\..\\etc"}, "'..'"},
        BadCase{{"add", "HKLM\\..", "/f"}, "'..'"},
        BadCase{{"query", "HKLM\\SOFTWARE\\.\\x"}, "'.'"},
        BadCase{{"query", "HKLM\\SOFTWARE\\\\x"}, "empty"},
        BadCase{{"query", "HKLM\\\\SOFTWARE"}, "empty"},
        BadCase{{"add", "HKLM"}, "root key itself"},
        BadCase{{"delete", "HKLM\\", "/f"}, "root key itself"},
        // Types and data.
        BadCase{{"add", kKey, "/v", "x", "/t", "REG_FOO", "/d", "1"}, "Unknown type 'REG_FOO'"},
        BadCase{{"add", kKey, "/v", "x", "/t", "DWORD", "/d", "1"}, "Unknown type"},
        BadCase{AddDword("4294967296"), "does not fit in 32 bits"},
        BadCase{AddDword("0x100000000"), "does not fit in 32 bits"},
        BadCase{AddDword("-2147483649"), "does not fit in 32 bits"},
        BadCase{AddDword("99999999999999999999999"), "does not fit in 32 bits"},
        BadCase{AddDword("12abc"), "expected a decimal number"},
        BadCase{AddDword(""), "expected a decimal number"},
        BadCase{AddDword("0x"), "expected a decimal number"},
        BadCase{AddDword("-0x1"), "expected a decimal number"},
        BadCase{AddDword("+1"), "expected a decimal number"},
        BadCase{AddDword(" 1"), "expected a decimal number"},
        BadCase{AddDword("1.5"), "expected a decimal number"},
        BadCase{AddDword("on"), "expected a decimal number"},
        BadCase{{"add", kKey, "/v", "x", "/t", "REG_BINARY", "/d", "abc"}, "even number"},
        BadCase{{"add", kKey, "/v", "x", "/t", "REG_BINARY", "/d", "0g"}, "even number"},
        BadCase{{"add", kKey, "/v", "x", "/t", "REG_BINARY", "/d", "01 02"}, "even number"},
        // Missing, misplaced and repeated options.
        BadCase{{"add", kKey, "/v", "x", "/t", "REG_DWORD"}, "Missing /d"},
        BadCase{{"add", kKey, "/v"}, "Missing data after '/v'"},
        BadCase{{"add", kKey, "/v", "x", "/d"}, "Missing data after '/d'"},
        BadCase{{"add", kKey, "/d", "1"}, "need a value name"},
        BadCase{{"add", kKey, "/v", "x", "/d", "1", "/s"}, "'/s' is not valid for 'add'"},
        BadCase{{"watch", kKey, "/f"}, "'/f' is not valid for 'watch'"},
        BadCase{{"watch", kKey, "/v", "x"}, "'/v' is not valid for 'watch'"},
        BadCase{{"delete", kKey, "/t", "REG_SZ"}, "'/t' is not valid for 'delete'"},
        BadCase{{"query", kKey, "/x"}, "'/x' is not valid"},
        BadCase{{"query", kKey, "extra"}, "Unexpected argument 'extra'"},
        BadCase{{"query", kKey, "/v", "a", "/v", "b"}, "given twice"}));

struct AddCase {
  Args typeAndData;
  uint32_t type;
  Bytes bytes;
};

class AcceptedValueData : public ::testing::TestWithParam<AddCase> {};

TEST_P(AcceptedValueData, IsStoredAsTheRegistryHoldsIt) {
  Args args = {"add", kKey, "/v", "Name"};
  args.insert(args.end(), GetParam().typeAndData.begin(), GetParam().typeAndData.end());
  RegParseResult result = ParseRegCommandLine(args);
  ASSERT_TRUE(result.command.has_value()) << result.error;
  ASSERT_TRUE(result.command->data.has_value());
  EXPECT_EQ(result.command->data->type, GetParam().type);
  EXPECT_EQ(result.command->data->bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedValueData,
    ::testing::Values(
        AddCase{{"/t", "REG_DWORD", "/d", "0"}, platform::kRegDword, {0, 0, 0, 0}},
        AddCase{{"/t", "REG_DWORD", "/d", "1"}, platform::kRegDword, {1, 0, 0, 0}},
        AddCase{{"/t", "reg_dword", "/d", "4294967295"}, platform::kRegDword, {0xff, 0xff, 0xff, 0xff}},
        AddCase{{"/t", "REG_DWORD", "/d", "0x12345678"}, platform::kRegDword, {0x78, 0x56, 0x34, 0x12}},
        AddCase{{"/t", "REG_DWORD", "/d", "0XfF"}, platform::kRegDword, {0xff, 0, 0, 0}},
        AddCase{{"/t", "REG_DWORD", "/d", "-1"}, platform::kRegDword, {0xff, 0xff, 0xff, 0xff}},
        AddCase{{"/t", "REG_DWORD", "/d", "-2147483648"}, platform::kRegDword, {0, 0, 0, 0x80}},
        AddCase{{"/t", "REG_DWORD", "/d", "007"}, platform::kRegDword, {7, 0, 0, 0}},
        AddCase{{"/t", "REG_BINARY", "/d", "01fF"}, platform::kRegBinary, {0x01, 0xff}},
        AddCase{{"/t", "REG_BINARY", "/d", ""}, platform::kRegBinary, {}},
        // REG_SZ, also when /t is left out: UTF-16LE with its terminator.
        AddCase{{"/d", "ab"}, platform::kRegSz, {'a', 0, 'b', 0, 0, 0}},
        AddCase{{"/t", "REG_SZ", "/d", ""}, platform::kRegSz, {0, 0}},
        AddCase{{"/t", "REG_SZ", "/d", "\xc3\xa9"}, platform::kRegSz, {0xe9, 0, 0, 0}},
        AddCase{{"/t", "REG_SZ", "/d", "\xf0\x9f\x94\x8a"}, platform::kRegSz,
                {0x3d, 0xd8, 0x0a, 0xdd, 0, 0}}));

TEST(RegCommandLine, ReadsKeyNamesAndSwitchesInAnySpelling) {
  RegParseResult query = ParseRegCommandLine({"QUERY", "hkey_local_machine\\SOFTWARE\\X\\", "-S"});
  ASSERT_TRUE(query.command.has_value()) << query.error;
  EXPECT_EQ(query.command->verb, RegVerb::kQuery);
  EXPECT_EQ(query.command->keyPath, L"SOFTWARE\\X");
  EXPECT_TRUE(query.command->recursive);

  RegParseResult del = ParseRegCommandLine({"delete", "hklm\\A/B", "/V", "{x},6", "/F"});
  ASSERT_TRUE(del.command.has_value()) << del.error;
  EXPECT_EQ(del.command->keyPath, L"A/B");  // "/" belongs to the name
  EXPECT_EQ(del.command->valueName, std::wstring(L"{x},6"));
  EXPECT_TRUE(del.command->force);

  RegParseResult root = ParseRegCommandLine({"query", "HKLM"});
  ASSERT_TRUE(root.command.has_value()) << root.error;
  EXPECT_EQ(root.command->keyPath, L"");

  RegParseResult help = ParseRegCommandLine({"/?"});
  ASSERT_TRUE(help.command.has_value());
  EXPECT_EQ(help.command->verb, RegVerb::kHelp);
}

struct FormatCase {
  std::wstring name;
  uint32_t type;
  Bytes bytes;
  std::string line;
};

class ValueLine : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ValueLine, LooksAsRegPrintsIt) {
  EXPECT_EQ(FormatValueLine(GetParam().name, GetParam().type, GetParam().bytes), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValueLine,
    ::testing::Values(
        FormatCase{L"ZorvaEnabled", platform::kRegDword, {1, 0, 0, 0},
                   "    ZorvaEnabled    REG_DWORD    0x1"},
        FormatCase{L"3DSoundTarget", platform::kRegDword, {0xff, 0xff, 0xff, 0xff},
                   "    3DSoundTarget    REG_DWORD    0xffffffff"},
        // A short DWORD shows what a 4-byte read of it would give.
        FormatCase{L"Short", platform::kRegDword, {0x34, 0x12}, "    Short    REG_DWORD    0x1234"},
        FormatCase{L"Empty", platform::kRegDword, {}, "    Empty    REG_DWORD    0x0"},
        FormatCase{L"Long", platform::kRegDword, {1, 2, 3, 4, 5}, "    Long    REG_DWORD    0102030405"},
        FormatCase{L"", platform::kRegSz, {'h', 0, 'i', 0, 0, 0}, "    (Default)    REG_SZ    hi"},
        FormatCase{L"Bin", platform::kRegBinary, {0x01, 0xab}, "    Bin    REG_BINARY    01AB"},
        FormatCase{L"Multi", platform::kRegMultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0},
                   "    Multi    REG_MULTI_SZ    a\\0b"},
        FormatCase{L"Q", platform::kRegQword, {0, 0, 0, 0, 1, 0, 0, 0},
                   "    Q    REG_QWORD    0x100000000"},
        FormatCase{L"Odd", 0x20, {0xff}, "    Odd    REG_0x20    FF"}));

TEST(RegValueFormat, NamesTheRootInFull) {
  EXPECT_EQ(FullKeyName(L""), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(FullKeyName(L"SOFTWARE\\X"), "HKEY_LOCAL_MACHINE\\SOFTWARE\\X");
}

}  // namespace
}  // namespace zorvamx::tools
