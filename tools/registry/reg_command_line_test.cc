#include "registry/reg_command_line.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "common/value_format.h"

namespace zorvamx::tools {
namespace {

using Args = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// A key below the root that parses without error, so a refused case that uses it fails because of
// its other arguments. The backslashes are doubled for C++; the parser receives single ones.
constexpr char kKey[] = "HKLM\\SOFTWARE\\Halvorn\\ZORVAAPO\\Settings";

// The tables fill this struct by position, arguments first. Empty braces for `args` stand for a
// call with no arguments at all, which must be refused too.
struct BadCase {
  Args args;
  // Matched as a substring, so the rest of the message may be reworded without touching the table.
  // An empty string here would match any message and prove nothing.
  std::string errorPart;  // the message must say what is wrong
};

// gtest finds this operator by argument-dependent lookup when it prints the parameter of a failed
// case, so it has to stay in the namespace of BadCase. The brackets make an empty argument visible
// as [] and keep " 1" distinct from "1".
std::ostream& operator<<(std::ostream& out, const BadCase& c) {
  for (const std::string& arg : c.args) out << '[' << arg << ']';
  return out;
}

// Needs no setup of its own; it exists to give TEST_P and the table below a common name and a
// parameter type.
class RefusedCommandLine : public ::testing::TestWithParam<BadCase> {};

// Checks both halves of RegParseResult: no command may come back, and the error must name the
// fault. Testing the first alone would let a case pass when the parser refuses it for an unrelated
// reason.
TEST_P(RefusedCommandLine, SaysWhatIsWrong) {
  RegParseResult result = ParseRegCommandLine(GetParam().args);
  EXPECT_FALSE(result.command.has_value());
  // find returns npos when the part is absent. The streamed text shows the actual message on
  // failure, since the comparison itself would print just two positions.
  EXPECT_NE(result.error.find(GetParam().errorPart), std::string::npos) << result.error;
}

// Builds an `add` command in which the number is the one thing that varies, so a refusal can be
// put down to `data`. The string is passed as a single argument, as after shell quoting, which
// lets the table try "" and " 1".
Args AddDword(const std::string& data) {
  return {"add", kKey, "/v", "ZorvaEnabled", "/t", "REG_DWORD", "/d", data, "/f"};
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCommandLine,
    ::testing::Values(
        BadCase{{}, "Missing command"}, BadCase{{"frob", kKey}, "Unknown command 'frob'"},
        BadCase{{"query"}, "Missing key name"}, BadCase{{"add", "/v", "x"}, "Missing key name"},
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
        // An option where a type or a name belongs.
        BadCase{{"add", kKey, "/v", "D1", "/t", "/d", "1"}, "'/t' needs a type"},
        BadCase{{"add", kKey, "/v", "/d", "1"}, "'/v' needs a value name"},
        BadCase{{"add", kKey, "/v", "x", "/ve", "/d", "1"}, "/v and /ve"},
        // REG_QWORD, REG_MULTI_SZ and the separator.
        BadCase{{"add", kKey, "/v", "q", "/t", "REG_QWORD", "/d", "18446744073709551616"},
                "does not fit in 64 bits"},
        BadCase{{"add", kKey, "/v", "q", "/t", "REG_QWORD", "/d", "-1"}, "a negative number"},
        BadCase{{"add", kKey, "/v", "q", "/t", "REG_QWORD", "/d", "0x"}, "expected a decimal"},
        BadCase{{"add", kKey, "/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"}, "empty string"},
        BadCase{{"add", kKey, "/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0"}, "empty string"},
        BadCase{{"add", kKey, "/v", "m", "/t", "REG_RESOURCE_LIST", "/d", "00"},
                "REG_RESOURCE_LIST cannot be added"},
        BadCase{{"save", kKey, "x.hiv"}, "hive files"}, BadCase{{"unload", kKey}, "not available"},
        BadCase{{"delete", kKey, "/va", "/v", "x", "/f"}, "/va"},
        BadCase{{"copy", kKey}, "Missing key name after the first key of 'copy'"},
        BadCase{{"copy", kKey, std::string(kKey) + "\\Below", "/s"}, "below it"},
        BadCase{{"compare", kKey, "HKLM\\X", "/oa", "/on"}, "/oa, /od, /os and /on"},
        BadCase{{"query", kKey, "/t", "REG_SZ,REG_RESOURCE_LIST"},
                "Unknown type 'REG_RESOURCE_LIST' for /t"},
        BadCase{{"export", kKey, "out.reg", "/s"}, "'/s' is not valid for 'export'"},
        BadCase{{"add", kKey, "/v", "m", "/t", "REG_MULTI_SZ", "/s", "::", "/d", "a"},
                "one character"},
        BadCase{{"add", kKey, "/v", "m", "/t", "REG_SZ", "/s", ",", "/d", "a"},
                "REG_MULTI_SZ data only"},
        BadCase{{"add", kKey, "/v", "n", "/t", "REG_FULL_RESOURCE_DESCRIPTOR", "/d", "xyz"},
                "hexadecimal digits"},
        // The numbers need /d, and take no sign, as in reg.
        BadCase{{"add", kKey, "/v", "n", "/t", "REG_DWORD"}, "needs its number"},
        BadCase{{"add", kKey, "/v", "n", "/t", "REG_DWORD_BIG_ENDIAN"}, "needs its number"},
        BadCase{{"add", kKey, "/v", "n", "/t", "REG_QWORD"}, "needs its number"},
        BadCase{AddDword("-1"), "a negative number"},
        BadCase{{"add", kKey, "/v", "q", "/t", "REG_QWORD", "/d", "-9223372036854775808"},
                "a negative number"},
        // One view, once.
        BadCase{{"query", kKey, "/reg:32", "/reg:32"}, "/reg:32 and /reg:64"},
        BadCase{{"add", kKey, "/reg:64", "/v", "x", "/reg:32"}, "/reg:32 and /reg:64"},
        // The root holds keys only, however it is spelled.
        BadCase{{"add", "HKLM\\", "/v", "x", "/d", "y"}, "root key itself"},
        BadCase{{"add", "HKEY_LOCAL_MACHINE\\", "/f"}, "root key itself"},
        BadCase{{"add", "HKLM", "/ve", "/d", "y"}, "root key itself"},
        // Help goes alone.
        BadCase{{"copy", "/?", "/f"}, "Help ('/?') takes nothing else"},
        BadCase{{"/?", "add"}, "takes nothing else"},
        BadCase{{"query", kKey, "/?"}, "takes nothing else"},
        BadCase{{"add", kKey, "/v", "x", "/d", "-?"}, "takes nothing else"},
        // Text that is not UTF-8.
        BadCase{{"add", "HKLM\\SOFTWARE\\\xff", "/f"}, "not valid UTF-8"},
        BadCase{{"add", kKey, "/v", "\xc3\x28", "/d", "1"}, "value name: not valid UTF-8"},
        BadCase{{"add", kKey, "/v", "x", "/d", "\xed\xa0\x80"}, "data: not valid UTF-8"},
        BadCase{{"add", kKey, "/v", "x", "/t", "REG_MULTI_SZ", "/d", "\xc0\xaf"},
                "not valid UTF-8"},
        BadCase{{"query", kKey, "/f", "\xff"}, "pattern: not valid UTF-8"},
        // Search options, and export and import.
        BadCase{{"query", kKey, "/k"}, "add /f PATTERN"},
        BadCase{{"query", kKey, "/v"}, "Missing value name after '/v'"},
        BadCase{{"query", kKey, "/v", "/s"}, "Missing value name after '/v'"},
        BadCase{{"query", kKey, "/f", "x", "/ve"}, "does not go with /v NAME or /ve"},
        BadCase{{"export", kKey}, "Missing file name"},
        BadCase{{"export", kKey, "/y"}, "Missing file name"},
        BadCase{{"import"}, "Missing file name"},
        BadCase{{"import", "a.reg", "/y"}, "'/y' is not valid for 'import'"},
        BadCase{{"add", kKey, "/y"}, "'/y' is not valid for 'add'"},
        BadCase{{"add", kKey, "/v", "x", "/t", "DWORD", "/d", "1"}, "Unknown type"},
        BadCase{AddDword("4294967296"), "does not fit in 32 bits"},
        BadCase{AddDword("0x100000000"), "does not fit in 32 bits"},
        BadCase{AddDword("-2147483649"), "a negative number"},
        BadCase{AddDword("99999999999999999999999"), "does not fit in 32 bits"},
        BadCase{AddDword("12abc"), "expected a decimal number"},
        BadCase{AddDword(""), "expected a decimal number"},
        BadCase{AddDword("0x"), "expected a decimal number"},
        BadCase{AddDword("-0x1"), "a negative number"},
        BadCase{AddDword("+1"), "expected a decimal number"},
        BadCase{AddDword(" 1"), "expected a decimal number"},
        BadCase{AddDword("1.5"), "expected a decimal number"},
        BadCase{AddDword("on"), "expected a decimal number"},
        BadCase{{"add", kKey, "/v", "x", "/t", "REG_BINARY", "/d", "0g"}, "hexadecimal digits"},
        BadCase{{"add", kKey, "/v", "x", "/t", "REG_BINARY", "/d", "01 02"}, "hexadecimal digits"},
        BadCase{{"add", kKey, "/v", "x", "/t", "REG_BINARY", "/d", "g12"}, "hexadecimal digits"},
        // Missing, misplaced and repeated options.
        BadCase{{"add", kKey, "/v"}, "Missing data after '/v'"},
        BadCase{{"add", kKey, "/v", "x", "/d"}, "Missing data after '/d'"},
        BadCase{{"add", kKey, "/v", "x", "/d", "1", "/s"}, "Missing data after '/s'"},
        BadCase{{"watch", kKey, "/f"}, "'/f' is not valid for 'watch'"},
        BadCase{{"watch", kKey, "/v", "x"}, "'/v' is not valid for 'watch'"},
        BadCase{{"delete", kKey, "/t", "REG_SZ"}, "'/t' is not valid for 'delete'"},
        BadCase{{"delete", kKey, "/s"}, "'/s' is not valid for 'delete'"},
        BadCase{{"query", kKey, "/x"}, "'/x' is not valid"},
        BadCase{{"query", kKey, "extra"}, "Unexpected argument 'extra'"},
        BadCase{{"query", kKey, "/v", "a", "/v", "b"}, "/v and /ve name one value"},
        BadCase{{"add", kKey, "/v", "a", "/t", "REG_SZ", "/t", "REG_SZ", "/d", "b"},
                "given twice"}));

// One accepted `add` command with the exact type and bytes it must yield.
struct AddCase {
  // Appended after "add KEY /v Name". May be empty, to test the defaults, and may hold /reg:
  // options as well as /t and /d.
  Args typeAndData;
  uint32_t type;
  Bytes bytes;
};

class AcceptedValueData : public ::testing::TestWithParam<AddCase> {};

// Runs the whole command line rather than ParseValueData directly, so the lookup of the type name,
// the default type and the handling of a missing /d are tested along with the conversion.
TEST_P(AcceptedValueData, IsStoredAsTheRegistryHoldsIt) {
  Args args = {"add", kKey, "/v", "Name"};
  args.insert(args.end(), GetParam().typeAndData.begin(), GetParam().typeAndData.end());
  RegParseResult result = ParseRegCommandLine(args);
  // ASSERT rather than EXPECT, because the lines below dereference the optional, which is
  // undefined when it is empty. ASSERT leaves the test body at once.
  ASSERT_TRUE(result.command.has_value()) << result.error;
  ASSERT_TRUE(result.command->data.has_value());
  // The type needs its own check because the bytes do not settle it: empty data is expected for
  // both REG_BINARY and REG_NONE, and two zero bytes for both REG_SZ and REG_MULTI_SZ.
  EXPECT_EQ(result.command->data->type, GetParam().type);
  EXPECT_EQ(result.command->data->bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedValueData,
    ::testing::Values(
        AddCase{{"/t", "REG_DWORD", "/d", "0"}, platform::kRegDword, {0, 0, 0, 0}},
        AddCase{{"/t", "REG_DWORD", "/d", "1"}, platform::kRegDword, {1, 0, 0, 0}},
        AddCase{
            {"/t", "reg_dword", "/d", "4294967295"}, platform::kRegDword, {0xff, 0xff, 0xff, 0xff}},
        AddCase{
            {"/t", "REG_DWORD", "/d", "0x12345678"}, platform::kRegDword, {0x78, 0x56, 0x34, 0x12}},
        AddCase{{"/t", "REG_DWORD", "/d", "0XfF"}, platform::kRegDword, {0xff, 0, 0, 0}},
        AddCase{{"/t", "REG_DWORD", "/d", "007"}, platform::kRegDword, {7, 0, 0, 0}},
        AddCase{{"/t", "REG_BINARY", "/d", "01fF"}, platform::kRegBinary, {0x01, 0xff}},
        AddCase{{"/t", "REG_BINARY", "/d", ""}, platform::kRegBinary, {}},
        // An odd count: the first digit alone is the first byte.
        AddCase{{"/t", "REG_BINARY", "/d", "abc"}, platform::kRegBinary, {0x0a, 0xbc}},
        AddCase{{"/t", "REG_BINARY", "/d", "DeAdBeEf0DD"},
                platform::kRegBinary,
                {0x0d, 0xea, 0xdb, 0xee, 0xf0, 0xdd}},
        // REG_SZ, also when /t is left out: UTF-16LE with its terminator.
        AddCase{{"/d", "ab"}, platform::kRegSz, {'a', 0, 'b', 0, 0, 0}},
        AddCase{{"/t", "REG_SZ", "/d", ""}, platform::kRegSz, {0, 0}},
        AddCase{{"/t", "REG_SZ", "/d", "\xc3\xa9"}, platform::kRegSz, {0xe9, 0, 0, 0}},
        AddCase{{"/t", "REG_SZ", "/d", "\xf0\x9f\x94\x8a"},
                platform::kRegSz,
                {0x3d, 0xd8, 0x0a, 0xdd, 0, 0}},
        AddCase{{"/t", "REG_EXPAND_SZ", "/d", "%A%"},
                platform::kRegExpandSz,
                {'%', 0, 'A', 0, '%', 0, 0, 0}},
        AddCase{{"/t", "REG_QWORD", "/d", "0x0102030405060708"},
                platform::kRegQword,
                {8, 7, 6, 5, 4, 3, 2, 1}},
        AddCase{
            {"/t", "REG_QWORD", "/d", "18446744073709551615"}, platform::kRegQword, Bytes(8, 0xff)},
        AddCase{{"/t", "REG_MULTI_SZ", "/d", "a\\0bc"},
                platform::kRegMultiSz,
                {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
        AddCase{{"/t", "REG_MULTI_SZ", "/s", ",", "/d", "a,b"},
                platform::kRegMultiSz,
                {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        // With another separator, "\0" is text.
        AddCase{{"/t", "REG_MULTI_SZ", "/s", "#", "/d", "\\0"},
                platform::kRegMultiSz,
                {'\\', 0, '0', 0, 0, 0, 0, 0}},
        AddCase{{"/t", "REG_MULTI_SZ", "/d", ""}, platform::kRegMultiSz, {0, 0}},
        // The separator alone is the empty list.
        AddCase{{"/t", "REG_MULTI_SZ", "/d", "\\0"}, platform::kRegMultiSz, {0, 0}},
        AddCase{{"/t", "REG_MULTI_SZ", "/s", "#", "/d", "#"}, platform::kRegMultiSz, {0, 0}},
        AddCase{{"/t", "REG_MULTI_SZ", "/s", "#", "/d", ""}, platform::kRegMultiSz, {0, 0}},
        // REG_NONE data is text, as reg stores it.
        AddCase{{"/t", "REG_NONE"}, platform::kRegNone, {0, 0}},
        AddCase{{"/t", "REG_NONE", "/d", "Test"},
                platform::kRegNone,
                {'T', 0, 'e', 0, 's', 0, 't', 0, 0, 0}},
        // Without /d: empty data.
        AddCase{{}, platform::kRegSz, {0, 0}},
        AddCase{{"/t", "REG_BINARY"}, platform::kRegBinary, {}},
        AddCase{{"/t", "REG_MULTI_SZ"}, platform::kRegMultiSz, {0, 0}},
        // reg's own example: one separator may end the list.
        AddCase{{"/t", "REG_MULTI_SZ", "/d", "fax\\0mail\\0"},
                platform::kRegMultiSz,
                {'f', 0, 'a', 0, 'x', 0, 0, 0, 'm', 0, 'a', 0, 'i', 0, 'l', 0, 0, 0, 0, 0}},
        // Every type reg add /t names.
        AddCase{{"/t", "REG_DWORD_LITTLE_ENDIAN", "/d", "1"}, platform::kRegDword, {1, 0, 0, 0}},
        // reg stores the big-endian DWORD in the bytes of a REG_DWORD.
        AddCase{{"/t", "REG_DWORD_BIG_ENDIAN", "/d", "0x12345678"}, 5, {0x78, 0x56, 0x34, 0x12}},
        AddCase{{"/t", "REG_LINK", "/d", "ab"}, 6, {'a', 0, 'b', 0}},
        AddCase{{"/t", "REG_FULL_RESOURCE_DESCRIPTOR", "/d", "01"}, 9, {1}},
        AddCase{{"/t", "REG_DWORD", "/d", "1", "/reg:64"}, platform::kRegDword, {1, 0, 0, 0}},
        AddCase{{"/reg:32", "/d", "x"}, platform::kRegSz, {'x', 0, 0, 0}}));

// The default value is the one with the empty name. An optional holding "" must therefore stay
// distinct from an empty optional, which means that no value was named.
TEST(RegCommandLine, NamesTheDefaultValueWithVe) {
  RegParseResult add = ParseRegCommandLine({"add", kKey, "/ve", "/d", "x"});
  ASSERT_TRUE(add.command.has_value()) << add.error;
  // Comparing an optional with a plain string is false when the optional is empty, so this also
  // proves that a name was set.
  EXPECT_EQ(add.command->valueName, std::wstring());
  // Data without /v is the default value's, as in reg.
  RegParseResult implied = ParseRegCommandLine({"add", kKey, "/t", "REG_DWORD", "/d", "1"});
  ASSERT_TRUE(implied.command.has_value()) << implied.error;
  EXPECT_EQ(implied.command->valueName, std::wstring());
  // The capitals check that switches ignore case, and the command that /ve works for `query` as it
  // does for `add`.
  RegParseResult query = ParseRegCommandLine({"query", kKey, "/VE"});
  ASSERT_TRUE(query.command.has_value()) << query.error;
  EXPECT_EQ(query.command->valueName, std::wstring());
}

// Expected state of RegSearch after some options. The five flags are filled by position and are
// all bool, so two swapped ones would still compile; keep the order in step with the table.
struct SearchCase {
  Args options;  // after "query KEY /f pattern"
  bool keys, values, data, exact, caseSensitive;
};

class SearchOptions : public ::testing::TestWithParam<SearchCase> {};

// Every case uses the same pattern, so a wrong flag comes from the options appended after it. The
// pattern is checked too, to show that a following option does not replace it.
TEST_P(SearchOptions, NarrowTheSearch) {
  Args args = {"query", kKey, "/f", "Zorva"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  RegParseResult result = ParseRegCommandLine(args);
  ASSERT_TRUE(result.command.has_value()) << result.error;
  ASSERT_TRUE(result.command->search.has_value());
  // Refers into `result`, which outlives it. It is bound after the two asserts because both
  // optionals must hold something before they are dereferenced.
  const RegSearch& search = *result.command->search;
  EXPECT_EQ(search.pattern, L"Zorva");
  EXPECT_EQ(search.keys, GetParam().keys);
  EXPECT_EQ(search.values, GetParam().values);
  EXPECT_EQ(search.data, GetParam().data);
  EXPECT_EQ(search.exact, GetParam().exact);
  EXPECT_EQ(search.caseSensitive, GetParam().caseSensitive);
}

// With none of /k, /v and /d, all three places are searched. Naming one turns the others off, and
// naming two keeps both: "/v /d" gives keys false, values and data true. /v is a bare switch here,
// whereas without /f it must be followed by a name. /e and /c add to the comparison and leave the
// places alone.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchOptions,
    ::testing::Values(SearchCase{{}, true, true, true, false, false},
                      SearchCase{{"/k"}, true, false, false, false, false},
                      SearchCase{{"/v"}, false, true, false, false, false},
                      SearchCase{{"/d"}, false, false, true, false, false},
                      SearchCase{{"/v", "/d", "/s"}, false, true, true, false, false},
                      SearchCase{{"/e", "/c"}, true, true, true, true, true},
                      SearchCase{{"/k", "/reg:64"}, true, false, false, false, false}));

struct HelpCase {
  Args args;
  std::optional<RegVerb> verb;  // the command whose help is shown; none for all
};

class HelpRequest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpRequest, ShowsThatCommandsHelp) {
  RegParseResult result = ParseRegCommandLine(GetParam().args);
  ASSERT_TRUE(result.command.has_value()) << result.error;
  EXPECT_EQ(result.command->verb, RegVerb::kHelp);
  EXPECT_EQ(result.command->helpVerb, GetParam().verb);
}

INSTANTIATE_TEST_SUITE_P(Table, HelpRequest,
                         ::testing::Values(HelpCase{{"/?"}, std::nullopt},
                                           HelpCase{{"-?"}, std::nullopt},
                                           HelpCase{{"/h"}, std::nullopt},
                                           HelpCase{{"-H"}, std::nullopt},
                                           HelpCase{{"add", "/?"}, RegVerb::kAdd},
                                           HelpCase{{"COPY", "-h"}, RegVerb::kCopy},
                                           HelpCase{{"query", "/H"}, RegVerb::kQuery},
                                           HelpCase{{"import", "-?"}, RegVerb::kImport}));

// Each command's help is its own: its synopsis and options, and where the
// differences from reg.exe are written.
TEST(RegCommandLine, HelpOfACommandIsItsOwn) {
  const std::string add = RegUsage(RegVerb::kAdd);
  EXPECT_NE(add.find("zorvamx-reg add     KEY"), std::string::npos) << add;
  EXPECT_NE(add.find("/d DATA"), std::string::npos) << add;
  EXPECT_EQ(add.find("zorvamx-reg query"), std::string::npos) << add;
  EXPECT_EQ(add.find("/va"), std::string::npos) << add;
  EXPECT_NE(RegUsage(RegVerb::kDelete).find("/va"), std::string::npos);
  for (const std::string& text : {add, RegUsage()}) {
    EXPECT_NE(text.find("\"Differences from\nreg.exe\" in zorvamx-reg(1)"), std::string::npos)
        << text;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
    }
  }
}

TEST(RegCommandLine, QueryTakesEveryTypeAddTakes) {
  RegParseResult result =
      ParseRegCommandLine({"query", kKey, "/t", "REG_QWORD,reg_dword_big_endian,REG_LINK"});
  ASSERT_TRUE(result.command.has_value()) << result.error;
  EXPECT_EQ(result.command->types, (std::vector<uint32_t>{platform::kRegQword, 5, 6}));
  // /v NAME with /s looks for the value in the whole tree.
  RegParseResult deep = ParseRegCommandLine({"query", kKey, "/v", "ZorvaEnabled", "/s"});
  ASSERT_TRUE(deep.command.has_value()) << deep.error;
  EXPECT_EQ(deep.command->valueName, std::wstring(L"ZorvaEnabled"));
  EXPECT_TRUE(deep.command->recursive);
}

// In the second command the word after /f is /k, which must be read as an option and not taken as
// the pattern, so the default "*" stays in force.
TEST(RegCommandLine, SearchesForEverythingWithoutAPattern) {
  // The inner lists are spelled Args{...} because the element type of a nested braced list cannot
  // be deduced in a range-based for.
  for (const Args& args : {Args{"query", kKey, "/f"}, Args{"query", kKey, "/f", "/k", "/s"}}) {
    RegParseResult result = ParseRegCommandLine(args);
    ASSERT_TRUE(result.command.has_value()) << result.error;
    ASSERT_TRUE(result.command->search.has_value());
    EXPECT_EQ(result.command->search->pattern, L"*");
  }
}

// /t takes several types in one argument, split at commas and matched without regard to case. They
// come out in the order given.
TEST(RegCommandLine, ReadsTheListingOptionsOfQuery) {
  RegParseResult result =
      ParseRegCommandLine({"query", kKey, "/t", "REG_SZ,reg_dword", "/se", "#", "/z"});
  ASSERT_TRUE(result.command.has_value()) << result.error;
  // The parentheses around the vector keep its comma from being read as a separator between macro
  // arguments.
  EXPECT_EQ(result.command->types, (std::vector<uint32_t>{platform::kRegSz, platform::kRegDword}));
  EXPECT_EQ(result.command->multiSeparator, "#");
  EXPECT_TRUE(result.command->typeNumbers);
}

// Covers options whose meaning depends on the command: /s is a plain switch for `copy`, while
// `add` expects a separator after it.
TEST(RegCommandLine, ReadsCopyCompareAndDeleteAllValues) {
  RegParseResult copy = ParseRegCommandLine({"copy", kKey, "HKLM\\Saved", "/s", "/f"});
  ASSERT_TRUE(copy.command.has_value()) << copy.error;
  EXPECT_EQ(copy.command->keyPath2, L"Saved");
  EXPECT_TRUE(copy.command->recursive && copy.command->force);
  RegParseResult compare = ParseRegCommandLine({"compare", kKey, "HKLM\\Saved", "/ve", "/os"});
  ASSERT_TRUE(compare.command.has_value()) << compare.error;
  // /ve applies to `compare` as a whole: one value name is stored, and it serves both keys.
  EXPECT_EQ(compare.command->valueName, std::wstring());
  EXPECT_EQ(compare.command->compareOutput, CompareOutput::kSame);
  RegParseResult values = ParseRegCommandLine({"delete", kKey, "/va", "/f"});
  ASSERT_TRUE(values.command.has_value()) << values.error;
  EXPECT_TRUE(values.command->allValues);
  // /va must not be recorded as a value name, since an empty name would select the default value
  // alone.
  EXPECT_FALSE(values.command->valueName.has_value());
}

// `export` takes a key and then a file, `import` a file alone, so the first plain argument means
// something different for each.
TEST(RegCommandLine, ReadsExportAndImport) {
  // /tmp/out.reg begins like a switch yet is taken as the file, while /y in the same place is
  // refused as a missing file name in the table of refused commands. The parser has to tell known
  // options from paths.
  RegParseResult exported = ParseRegCommandLine({"export", kKey, "/tmp/out.reg", "/y"});
  ASSERT_TRUE(exported.command.has_value()) << exported.error;
  EXPECT_EQ(exported.command->verb, RegVerb::kExport);
  EXPECT_EQ(exported.command->file, "/tmp/out.reg");  // a path may start with '/'
  EXPECT_TRUE(exported.command->overwriteFile);
  RegParseResult imported = ParseRegCommandLine({"IMPORT", "in.reg", "/reg:64"});
  ASSERT_TRUE(imported.command.has_value()) << imported.error;
  EXPECT_EQ(imported.command->verb, RegVerb::kImport);
  EXPECT_EQ(imported.command->file, "in.reg");
  // "-" is standard output or input.
  RegParseResult piped = ParseRegCommandLine({"export", kKey, "-"});
  ASSERT_TRUE(piped.command.has_value()) << piped.error;
  EXPECT_EQ(piped.command->file, "-");
  // A lone "-" must pass as a file name even though a dash can also introduce a switch, as "-S"
  // does in the next test.
  RegParseResult fromInput = ParseRegCommandLine({"import", "-"});
  ASSERT_TRUE(fromInput.command.has_value()) << fromInput.error;
  EXPECT_EQ(fromInput.command->file, "-");
}

// Spelling is free for commands, root names and switches, but key and value names are kept as
// typed.
TEST(RegCommandLine, ReadsKeyNamesAndSwitchesInAnySpelling) {
  // One backslash at the end is dropped, giving SOFTWARE\X. An empty name between two backslashes
  // is refused instead, as the table of refused commands shows.
  RegParseResult query = ParseRegCommandLine({"QUERY", "hkey_local_machine\\SOFTWARE\\X\\", "-S"});
  ASSERT_TRUE(query.command.has_value()) << query.error;
  EXPECT_EQ(query.command->verb, RegVerb::kQuery);
  EXPECT_EQ(query.command->keyPath, L"SOFTWARE\\X");
  EXPECT_TRUE(query.command->recursive);

  // The value name contains a comma and must come through whole; commas separate items in the type
  // list of `query`, not here.
  RegParseResult del = ParseRegCommandLine({"delete", "hklm\\A/B", "/V", "{x},6", "/F"});
  ASSERT_TRUE(del.command.has_value()) << del.error;
  EXPECT_EQ(del.command->keyPath, L"A/B");  // "/" belongs to the name
  EXPECT_EQ(del.command->valueName, std::wstring(L"{x},6"));
  EXPECT_TRUE(del.command->force);

  // The root alone is a valid key to query and gives an empty path, whereas `add` and `delete`
  // refuse it.
  RegParseResult root = ParseRegCommandLine({"query", "HKLM"});
  ASSERT_TRUE(root.command.has_value()) << root.error;
  EXPECT_EQ(root.command->keyPath, L"");

  // Help needs no key. kHelp is also the initial verb of RegCommand, so the check that a command
  // was returned at all carries weight here.
  RegParseResult help = ParseRegCommandLine({"/?"});
  ASSERT_TRUE(help.command.has_value());
  EXPECT_EQ(help.command->verb, RegVerb::kHelp);
}

// A value and the one line it must print as. The bytes go straight to the formatter, so they may
// have shapes that `add` would not produce, such as a DWORD of two or five bytes.
struct FormatCase {
  std::wstring name;
  uint32_t type;
  Bytes bytes;
  std::string line;
};

class ValueLine : public ::testing::TestWithParam<FormatCase> {};

// Compares the complete line, so the four spaces before the name and between the fields are part
// of what is fixed.
TEST_P(ValueLine, LooksAsRegPrintsIt) {
  EXPECT_EQ(FormatValueLine(GetParam().name, GetParam().type, GetParam().bytes), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValueLine,
    ::testing::Values(
        FormatCase{L"ZorvaEnabled",
                   platform::kRegDword,
                   {1, 0, 0, 0},
                   "    ZorvaEnabled    REG_DWORD    0x1"},
        FormatCase{L"3DSoundTarget",
                   platform::kRegDword,
                   {0xff, 0xff, 0xff, 0xff},
                   "    3DSoundTarget    REG_DWORD    0xffffffff"},
        // A short DWORD shows what a 4-byte read of it would give.
        FormatCase{L"Short", platform::kRegDword, {0x34, 0x12}, "    Short    REG_DWORD    0x1234"},
        FormatCase{L"Empty", platform::kRegDword, {}, "    Empty    REG_DWORD    0x0"},
        FormatCase{
            L"Long", platform::kRegDword, {1, 2, 3, 4, 5}, "    Long    REG_DWORD    0102030405"},
        FormatCase{L"", platform::kRegSz, {'h', 0, 'i', 0, 0, 0}, "    (Default)    REG_SZ    hi"},
        FormatCase{L"Bin", platform::kRegBinary, {0x01, 0xab}, "    Bin    REG_BINARY    01AB"},
        FormatCase{L"Multi",
                   platform::kRegMultiSz,
                   {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0},
                   "    Multi    REG_MULTI_SZ    a\\0b"},
        FormatCase{L"Q",
                   platform::kRegQword,
                   {0, 0, 0, 0, 1, 0, 0, 0},
                   "    Q    REG_QWORD    0x100000000"},
        FormatCase{L"Odd", 0x20, {0xff}, "    Odd    REG_0x20    FF"},
        // Every type by its name.
        FormatCase{
            L"Big", 5, {0x78, 0x56, 0x34, 0x12}, "    Big    REG_DWORD_BIG_ENDIAN    0x12345678"},
        FormatCase{L"Link", 6, {'a', 0, 'b', 0}, "    Link    REG_LINK    ab"},
        FormatCase{L"R", 8, {0x01}, "    R    REG_RESOURCE_LIST    01"},
        FormatCase{L"F", 9, {0x02}, "    F    REG_FULL_RESOURCE_DESCRIPTOR    02"},
        FormatCase{L"Q", 10, {0x03}, "    Q    REG_RESOURCE_REQUIREMENTS_LIST    03"},
        // Control characters cannot reach the terminal, nor start a line.
        FormatCase{L"Esc",
                   platform::kRegSz,
                   {0x1b, 0, '[', 0, '2', 0, 'J', 0, 0, 0},
                   "    Esc    REG_SZ    \\x1B[2J"},
        FormatCase{L"Lines",
                   platform::kRegSz,
                   {'a', 0, '\n', 0, 'b', 0, '\r', 0, 0, 0},
                   "    Lines    REG_SZ    a\\x0Ab\\x0D"},
        FormatCase{L"C1",
                   platform::kRegExpandSz,
                   {0x9b, 0, 0x28, 0x20, 0, 0},
                   "    C1    REG_EXPAND_SZ    \\x9B\\u2028"},
        FormatCase{L"Multi",
                   platform::kRegMultiSz,
                   {0x07, 0, 0, 0, 0, 0},
                   "    Multi    REG_MULTI_SZ    \\x07"},
        FormatCase{L"Name\nforged", platform::kRegSz, {0, 0}, "    Name\\x0Aforged    REG_SZ    "},
        FormatCase{L"\u00e9t\u00e9",
                   platform::kRegSz,
                   {0xe9, 0, 0, 0},
                   "    \xc3\xa9t\xc3\xa9    REG_SZ    \xc3\xa9"}));

// An empty path must give the root without a trailing backslash; the separator appears when there
// is a path to join.
TEST(RegValueFormat, NamesTheRootInFull) {
  EXPECT_EQ(FullKeyName(L""), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(FullKeyName(L"SOFTWARE\\X"), "HKEY_LOCAL_MACHINE\\SOFTWARE\\X");
}

}  // namespace
}  // namespace zorvamx::tools
