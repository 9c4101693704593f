#include "registry/reg_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/registry.h"
#include "platform/text_encoding.h"

namespace zorvamx::tools {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = RegFileEntry::Kind;

// Copies the bytes unchecked and adds no mark, so a test can put invalid UTF-8 in the text.
Bytes Utf8File(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Utf16File(const std::wstring& text) {
  Bytes file = {0xFF, 0xFE};
  Bytes body = platform::Utf16LeFromWide(text);
  // Drops the terminator added by the conversion; left in, it would be read as a stray character
  // after the last line.
  file.insert(file.end(), body.begin(), body.end() - 2);
  return file;
}

// The entries in order, as a list to index.
std::vector<RegFileEntry> Flat(const RegFileEntries& parsed) {
  std::vector<RegFileEntry> entries;
  parsed.ForEach([&entries](const RegFileEntry& entry) {
    entries.push_back(entry);
    return true;
  });
  return entries;
}

bool Parse(const RegFileInput& input, size_t maxValueBytes, std::vector<RegFileEntry>* entries,
           std::string* error) {
  RegFileEntries parsed;
  const bool ok = ParseRegFile(input, maxValueBytes, &parsed, error);
  *entries = Flat(parsed);
  return ok;
}

bool Parse(const Bytes& file, std::vector<RegFileEntry>* entries, std::string* error) {
  RegFileEntries parsed;
  const bool ok = ParseRegFile(file, &parsed, error);
  *entries = Flat(parsed);
  return ok;
}

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

struct MalformedCase {
  std::string body;       // after the header, which is lines 1 and 2
  std::string errorPart;  // "line N: ..." names where
};

// Lets GoogleTest show a failing case by its text instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.body; }

class MalformedRegFile : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedRegFile, NamesTheLineAndReturnsNothing) {
  std::vector<RegFileEntry> entries;
  std::string error;
  EXPECT_FALSE(Parse(Utf8File(kHeader + GetParam().body), &entries, &error));
  EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
  EXPECT_TRUE(entries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedRegFile,
    ::testing::Values(
        MalformedCase{"\"a\"=dword:1\r\n", "line 3: a value before any [KEY]"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A\r\n", "line 3: a key line must end in ']'"},
        MalformedCase{"[HKEY_CURRENT_USER\\A]\r\n", "line 3: Invalid key name"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A\\..\\B]\r\n", "line 3:"},
        MalformedCase{"[-HKEY_LOCAL_MACHINE]\r\n", "line 3: refusing to delete the root"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=dword:123456789\r\n", "line 4: dword:"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=dword:xyz\r\n", "line 4: dword:"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=hex:1,02\r\n", "line 4: hex data"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=hex(zz):01\r\n", "line 4: hex(TYPE)"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=\"open\r\n", "line 4: the closing quote"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=\"C:\\dir\"\r\n", "line 4: a backslash"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=\"x\" y\r\n", "line 4: unexpected text"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\" dword:1\r\n", "line 4: expected '='"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\na=dword:1\r\n", "line 4: expected [KEY]"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=word:1\r\n", "line 4: the data must be"},
        // What reg drops as malformed refuses the whole file here.
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=hex:01,\\\r\n  ,02\r\n",
                      "line 5: a continued line of hex data starts with ','"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=hex:01,\\\r\n\\\r\n  02\r\n",
                      "line 5: a line of hex data holds only '\\'"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\\\r\n", "line 4: expected [KEY]"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=hex:01,,02\r\n", "line 4: hex data"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=hex:,01\r\n", "line 4: hex data"},
        // A blank line ends the data; what follows is no value.
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=hex:01,\\\r\n\r\n  02\r\n",
                      "line 6: expected [KEY]"},
        MalformedCase{"[-HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=dword:1\r\n", "line 4: a value below"},
        MalformedCase{"[HKEY_LOCAL_MACHINE\\A]\r\n\"ok\"=dword:1\r\n\"b\"=\xff\r\n",
                      "line 5: not valid UTF-8"}));

struct HeaderCase {
  Bytes file;
  std::string errorPart;
};

class RefusedHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(RefusedHeader, RefusesTheWholeFile) {
  std::vector<RegFileEntry> entries;
  std::string error;
  Bytes file = GetParam().file;
  const std::string rest = "\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"a\"=dword:1\r\n";
  const bool utf16 = file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE;
  Bytes more = utf16 ? Utf16File(platform::WideFromUtf8(rest)) : Utf8File(rest);
  if (utf16) more.erase(more.begin(), more.begin() + 2);  // one mark, at the start
  file.insert(file.end(), more.begin(), more.end());
  EXPECT_FALSE(Parse(file, &entries, &error));
  EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
  EXPECT_TRUE(entries.empty());
}

// Headers reg takes as "nothing to import" are refused with the reason, and
// the header must be the first line, as reg wants it.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedHeader,
    ::testing::Values(
        HeaderCase{Utf8File("REGEDIT5"), "line 1: 'REGEDIT5' is not a header"},
        HeaderCase{Utf8File("REGEDIT3"), "line 1: 'REGEDIT3' is not a header"},
        HeaderCase{Utf8File("REGEDIT 4"), "line 1: 'REGEDIT 4' is not a header"},
        HeaderCase{Utf8File("REGEDIT4 FOO"), "line 1: 'REGEDIT4 FOO' is not a header"},
        HeaderCase{Utf8File("Windows Registry Editor Version 4.00"),
                   "line 1: expected \"Windows Registry Editor Version 5.00\""},
        HeaderCase{Utf8File("\r\nWindows Registry Editor Version 5.00"),
                   "line 1: a blank line comes before the header"},
        HeaderCase{Utf8File("\xEF\xBB\xBF\nREGEDIT4"), "line 1: a blank line comes before"},
        HeaderCase{Utf16File(L"\r\nWindows Registry Editor Version 5.00"),
                   "line 1: a blank line comes before"}));

TEST(RegFile, RefusesAnEmptyFile) {
  std::vector<RegFileEntry> entries;
  std::string error;
  EXPECT_FALSE(Parse(Bytes{}, &entries, &error));
  EXPECT_NE(error.find("empty"), std::string::npos) << error;
  EXPECT_FALSE(Parse(Bytes{0xFF, 0xFE, 'W', 0, 0x00, 0xD8, 'x'}, &entries, &error));
}

TEST(RegFile, ReadsEveryFormOfEntry) {
  std::wstring text =
      L"Windows Registry Editor Version 5.00\r\n"
      L"\r\n"
      L"; a comment\r\n"
      L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Z\u00e9]\r\n"
      L"@=\"d\\\\\\\"q\"\r\n"
      L"\"Dw\"=dword:0000ABcd\r\n"
      L"\"Bin\"=hex:01,ff,\\\r\n"
      L"  10\r\n"
      L"\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      L"\"None\"=hex(0):\r\n"
      L"\"Gone\"=-\r\n"
      L"\r\n"
      L"[-HKLM\\SOFTWARE\\Old]\r\n";
  std::vector<RegFileEntry> entries;
  std::string error;
  ASSERT_TRUE(Parse(Utf16File(text), &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[0].kind, Kind::kCreateKey);
  EXPECT_EQ(entries[0].keyPath, L"SOFTWARE\\Z\u00e9");
  EXPECT_EQ(entries[1].valueName, L"");
  EXPECT_EQ(entries[1].bytes, (Bytes{'d', 0, '\\', 0, '"', 0, 'q', 0, 0, 0}));
  EXPECT_EQ(entries[2].type, platform::kRegDword);
  EXPECT_EQ(entries[2].bytes, (Bytes{0xcd, 0xab, 0, 0}));
  EXPECT_EQ(entries[3].bytes, (Bytes{0x01, 0xff, 0x10}));
  EXPECT_EQ(entries[3].line, 7);
  EXPECT_EQ(entries[4].type, platform::kRegQword);
  EXPECT_EQ(entries[5].type, platform::kRegNone);
  EXPECT_TRUE(entries[5].bytes.empty());
  EXPECT_EQ(entries[6].kind, Kind::kDeleteValue);
  EXPECT_EQ(entries[6].valueName, L"Gone");
  EXPECT_EQ(entries[7].kind, Kind::kDeleteKey);
  EXPECT_EQ(entries[7].keyPath, L"SOFTWARE\\Old");
  EXPECT_EQ(entries[7].line, 13);
}

struct ReadCase {
  std::string body;                                    // after the header, which is lines 1 and 2
  std::vector<std::pair<std::wstring, Bytes>> values;  // the key A's, by name
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.body; }

class ReadAsRegReadsIt : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadAsRegReadsIt, GivesTheValues) {
  std::vector<RegFileEntry> entries;
  std::string error;
  ASSERT_TRUE(Parse(Utf8File(kHeader + GetParam().body), &entries, &error)) << error;
  std::vector<std::pair<std::wstring, Bytes>> values;
  for (const RegFileEntry& entry : entries) {
    if (entry.kind == Kind::kCreateKey) {
      EXPECT_EQ(entry.keyPath, L"A");
    }
    if (entry.kind == Kind::kSetValue) values.emplace_back(entry.valueName, entry.bytes);
  }
  EXPECT_EQ(values, GetParam().values);
}

constexpr char kKeyA[] = "[HKEY_LOCAL_MACHINE\\A]\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ReadAsRegReadsIt,
    ::testing::Values(
        // '#' starts a comment as ';' does, also between continued lines.
        ReadCase{std::string("# comment\r\n") + kKeyA + "#\"a\"=hex:01\r\n\"b\"=hex:02\r\n",
                 {{L"b", {2}}}},
        ReadCase{std::string(kKeyA) + "\"a\"=hex:01,\\\r\n;comment\r\n  # another\r\n  02\r\n",
                 {{L"a", {1, 2}}}},
        // A '\' before a blank line or the end of the file ends the data.
        ReadCase{std::string(kKeyA) + "\"a\"=hex:01,\\\r\n\r\n\"b\"=hex:02\r\n",
                 {{L"a", {1}}, {L"b", {2}}}},
        ReadCase{std::string(kKeyA) + "\"a\"=hex:01,02,\\", {{L"a", {1, 2}}}},
        // A comma may end hex data.
        ReadCase{std::string(kKeyA) + "\"a\"=hex:01,02,\r\n", {{L"a", {1, 2}}}},
        // "" is the default value, as @ is.
        ReadCase{std::string(kKeyA) + "\"\"=\"x\"\r\n", {{L"", {'x', 0, 0, 0}}}},
        // [KEY\\] names KEY.
        ReadCase{"[HKEY_LOCAL_MACHINE\\A\\\\]\r\n\"a\"=hex:01\r\n", {{L"a", {1}}}},
        // Lines end in CRLF, LF or a lone CR.
        ReadCase{"[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:01\r\"b\"=hex:02,\\\r  03\n\r\n",
                 {{L"a", {1}}, {L"b", {2, 3}}}}));

TEST(RegFile, ReadsLineEndsOfEveryKindInUtf16) {
  std::vector<RegFileEntry> entries;
  std::string error;
  ASSERT_TRUE(
      Parse(Utf16File(L"REGEDIT4\r[HKEY_LOCAL_MACHINE\\A]\n\"a\"=dword:1\r\n"), &entries, &error))
      << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].line, 3);
}

// The file is read as it comes: cut in pieces anywhere (inside a UTF-16
// unit, between CR and LF), it reads the same.
TEST(RegFile, ReadsAFileGivenInPieces) {
  std::wstring text =
      L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A\u00e9]\r\n"
      L"\"\U0001F50A\"=hex:01,\\\r\n  02\r\n@=\"d\"\r\n";
  const Bytes file = Utf16File(text);
  std::vector<RegFileEntry> whole;
  std::string error;
  ASSERT_TRUE(Parse(file, &whole, &error)) << error;
  for (size_t piece : {1, 3, 7}) {
    size_t at = 0;
    RegFileInput input = [&](uint8_t* buffer, size_t size, std::string*) -> long {
      size_t count = std::min({piece, size, file.size() - at});
      std::copy(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + count),
                buffer);
      at += count;
      return static_cast<long>(count);
    };
    std::vector<RegFileEntry> read;
    ASSERT_TRUE(Parse(input, 0, &read, &error)) << error;
    ASSERT_EQ(read.size(), whole.size());
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].valueName, whole[i].valueName);
      EXPECT_EQ(read[i].bytes, whole[i].bytes);
      EXPECT_EQ(read[i].line, whole[i].line);
    }
  }
}

// A line longer than the pieces it is read in keeps every character, also
// one whose bytes or UTF-16 units a piece's end would cut.
TEST(RegFile, ReadsLongLinesWholeAcrossPieces) {
  for (const std::wstring& character : {std::wstring(L"\u00e9"), std::wstring(L"\U0001F50A")}) {
    std::wstring text;
    for (int i = 0; i < 70000; ++i) text += character;
    const std::wstring file =
        L"Windows Registry Editor Version 5.00\r\n\r\n"
        L"[HKEY_LOCAL_MACHINE\\A]\r\n\"x" +
        text + L"\"=\"" + text + L"\"\r\n";
    for (const Bytes& encoded : {Utf16File(file), Utf8File(platform::Utf8FromWide(file))}) {
      std::vector<RegFileEntry> entries;
      std::string error;
      ASSERT_TRUE(Parse(encoded, &entries, &error)) << error;
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[1].valueName, L"x" + text);
      EXPECT_EQ(entries[1].bytes, platform::Utf16LeFromWide(text));
    }
  }
}

// Data past the limit is refused where its value starts, as soon as it is
// read, and a line longer than any value could need is not held whole.
TEST(RegFile, RefusesDataPastTheLimitAsItReads) {
  std::string text = std::string(kHeader) + kKeyA + "\"big\"=hex:" + "01,02,03,\\\r\n";
  size_t given = 0;
  const std::string continued = "  04,05,06,07,\\\r\n";
  RegFileInput endless = [&](uint8_t* buffer, size_t size, std::string*) -> long {
    const std::string& piece = given == 0 ? text : continued;
    size_t count = std::min(size, piece.size());
    std::copy(piece.begin(), piece.begin() + static_cast<long>(count), buffer);
    given += count;
    return static_cast<long>(count);
  };
  std::vector<RegFileEntry> entries;
  std::string error;
  EXPECT_FALSE(Parse(endless, 64, &entries, &error));
  EXPECT_NE(error.find("line 4: the data of the value 'big' passes the 64 bytes"),
            std::string::npos)
      << error;
  EXPECT_LT(given, 400u);
  const std::string start = std::string(kHeader) + kKeyA + "\"long\"=\"";
  bool started = false;
  EXPECT_FALSE(Parse(
      [&](uint8_t* buffer, size_t size, std::string*) -> long {
        const std::string piece = started ? std::string(100, 'x') : start;  // never ends
        started = true;
        size_t count = std::min(size, piece.size());
        std::copy(piece.begin(), piece.begin() + static_cast<long>(count), buffer);
        return static_cast<long>(count);
      },
      64, &entries, &error));
  EXPECT_NE(error.find("line 4: longer than"), std::string::npos) << error;
  // Hex data on one endless line is read as it comes, and refused as soon as
  // it passes the limit.
  const std::string hex = std::string(kHeader) + kKeyA + "\"big\"=hex:";
  size_t read = 0;
  EXPECT_FALSE(Parse(
      [&](uint8_t* buffer, size_t size, std::string*) -> long {
        std::string piece = read == 0 ? hex : "00,01,02,03,";
        size_t count = std::min(size, piece.size());
        std::copy(piece.begin(), piece.begin() + static_cast<long>(count), buffer);
        read += count;
        return static_cast<long>(count);
      },
      64, &entries, &error));
  EXPECT_NE(error.find("line 4: the data of the value 'big' passes"), std::string::npos) << error;
  EXPECT_LT(read, 200000u);  // a piece of the line or two, not the whole
}

TEST(RegFile, ReadsRegedit4EightBitStrings) {
  std::string text =
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"E\"=hex(2):25,41,25,00\n\"M\"=hex(7):61,00,62,00,"
      "00\n";
  std::vector<RegFileEntry> entries;
  std::string error;
  ASSERT_TRUE(Parse(Utf8File("\xEF\xBB\xBF" + text), &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].bytes, (Bytes{'%', 0, 'A', 0, '%', 0, 0, 0}));
  EXPECT_EQ(entries[2].bytes, (Bytes{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
}

TEST(RegFile, ReadsARegedit4FileInWindows1252) {
  std::string text =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Caf\xe9]\r\n\"N\"=\"\x80 \xe9\"\r\n"
      "\"H\"=hex(1):e9,00\r\n";
  std::vector<RegFileEntry> entries;
  std::string error;
  ASSERT_TRUE(Parse(Utf8File(text), &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].keyPath, L"Caf\u00e9");
  EXPECT_EQ(entries[1].bytes, (Bytes{0xac, 0x20, ' ', 0, 0xe9, 0, 0, 0}));  // the euro sign
  EXPECT_EQ(entries[2].bytes, (Bytes{0xe9, 0, 0, 0}));
}

TEST(RegFile, RefusesEightBitTextOutsideRegedit4) {
  for (const std::string& text :
       {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\Caf\xe9]\r\n", std::string("REGED\xef")}) {
    std::vector<RegFileEntry> entries;
    std::string error;
    EXPECT_FALSE(Parse(Utf8File(text), &entries, &error));
    EXPECT_NE(error.find("not valid UTF-8"), std::string::npos) << error;
  }
}

struct ValueCase {
  std::wstring name;
  uint32_t type;
  Bytes bytes;
};

class WrittenValue : public ::testing::TestWithParam<ValueCase> {};

// Whatever a key holds comes back byte for byte, also where a quoted
// string could not carry it.
TEST_P(WrittenValue, ReadsBackAsItWas) {
  RegFileWriter writer;
  std::string error;
  ASSERT_TRUE(writer.AddKey(L"SOFTWARE\\K", &error));
  ASSERT_TRUE(writer.AddValue(GetParam().name, GetParam().type, GetParam().bytes, &error)) << error;
  std::vector<RegFileEntry> entries;
  ASSERT_TRUE(Parse(writer.Finish(), &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].kind, Kind::kSetValue);
  EXPECT_EQ(entries[1].valueName, GetParam().name);
  EXPECT_EQ(entries[1].type, GetParam().type);
  EXPECT_EQ(entries[1].bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WrittenValue,
    ::testing::Values(ValueCase{L"Sz", platform::kRegSz, {'a', 0, '"', 0, '\\', 0, 0, 0}},
                      ValueCase{L"", platform::kRegSz, {0, 0}},
                      ValueCase{L"Unterminated", platform::kRegSz, {'a', 0}},
                      ValueCase{L"Odd", platform::kRegSz, {'a', 0, 0}},
                      ValueCase{L"Newline", platform::kRegSz, {'a', 0, '\n', 0, 0, 0}},
                      ValueCase{L"Inner NUL", platform::kRegSz, {'a', 0, 0, 0, 'b', 0, 0, 0}},
                      ValueCase{L"Lone surrogate", platform::kRegSz, {0x00, 0xd8, 0, 0}},
                      ValueCase{L"Expand", platform::kRegExpandSz, {'%', 0, 0, 0}},
                      ValueCase{L"Multi", platform::kRegMultiSz, {'a', 0, 0, 0, 0, 0}},
                      ValueCase{L"Dword", platform::kRegDword, {1, 2, 3, 4}},
                      ValueCase{L"Short dword", platform::kRegDword, {1, 2}},
                      ValueCase{L"Qword", platform::kRegQword, {1, 2, 3, 4, 5, 6, 7, 8}},
                      ValueCase{L"Binary", platform::kRegBinary, Bytes(100, 0xab)},
                      ValueCase{L"None", platform::kRegNone, {}},
                      ValueCase{L"Big endian", 5, {0, 0, 0, 1}},
                      ValueCase{L"Odd type", 0x12345678, {9}},
                      ValueCase{L"q\"uo\\te \u00e9\U0001F50A", platform::kRegBinary, {1}}));

// reg writes an empty REG_SZ as "", which reads back with its terminator.
TEST(RegFile, WritesAnEmptyStringAsRegDoes) {
  RegFileWriter writer;
  std::string error;
  ASSERT_TRUE(writer.AddKey(L"K", &error));
  ASSERT_TRUE(writer.AddValue(L"Empty", platform::kRegSz, {}, &error));
  const Bytes file = writer.Finish();
  const std::wstring text = platform::WideFromUtf16Le(file.data() + 2, file.size() - 2);
  EXPECT_NE(text.find(L"\"Empty\"=\"\"\r\n"), std::wstring::npos);
  std::vector<RegFileEntry> entries;
  ASSERT_TRUE(Parse(file, &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].bytes, (Bytes{0, 0}));
}

TEST(RegFile, RefusesNamesWithLineBreaks) {
  RegFileWriter writer;
  std::string error;
  EXPECT_FALSE(writer.AddKey(L"SOFTWARE\\a\nb", &error));
  EXPECT_NE(error.find("line break"), std::string::npos);
  // No key has been added, yet this tests the name alone, as AddValue checks it before writing
  // anything.
  EXPECT_FALSE(writer.AddValue(L"a\rb", platform::kRegBinary, {}, &error));
}

}  // namespace
}  // namespace zorvamx::tools
