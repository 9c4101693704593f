// UTF-8, wide strings and UTF-16LE: valid text goes every way and back,
// invalid text becomes U+FFFD or is refused. The expected wide strings are
// literals, so the compiler spells them for whichever wchar_t this is.
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvamx::platform_test {
namespace {

using platform::Utf16LeFromWide;
using platform::Utf8FromWide;
using platform::WideFromUtf16Le;
using platform::WideFromUtf8;
using platform::WideToUtf8;

using Bytes = std::vector<uint8_t>;

// Takes its argument by value, so the bytes of the test case stay as they are. The terminator is
// one UTF-16 unit, hence two zero bytes.
Bytes Terminated(Bytes bytes) {
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

struct ValidCase {
  const char* label;
  std::string utf8;
  std::wstring wide;
  // Spelled byte by byte with the low byte of each unit first, so it does not depend on the
  // conversions under test.
  Bytes utf16le;  // without the terminator
};

class ValidTextTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidTextTest, ConvertsEveryWayAndBack) {
  const ValidCase& c = GetParam();
  EXPECT_EQ(WideFromUtf8(c.utf8), c.wide);
  EXPECT_EQ(Utf8FromWide(c.wide), c.utf8);
  // The string starts with text in it, so a conversion that appended, or that left its output
  // alone for empty input, would fail.
  std::string strict = "left over";
  EXPECT_TRUE(WideToUtf8(c.wide, &strict));
  EXPECT_EQ(strict, c.utf8);
  // The encoder always adds the terminator, so the Empty row gives two zero bytes rather than
  // none.
  EXPECT_EQ(Utf16LeFromWide(c.wide), Terminated(c.utf16le));
  // The decoder must take data with and without a terminator. In the Empty row this call passes a
  // size of 0, and data() of an empty vector may be null.
  EXPECT_EQ(WideFromUtf16Le(c.utf16le.data(), c.utf16le.size()), c.wide);
  Bytes terminated = Terminated(c.utf16le);
  EXPECT_EQ(WideFromUtf16Le(terminated.data(), terminated.size()), c.wide);
}

// The rows hold the first and last code points of each UTF-8 length, such as U+0080 and U+07FF for
// two bytes. For U+1F600, taking off 0x10000 leaves 0xF600; its upper ten bits, 0x3D, give the
// unit D83D and its lower ten, 0x200, give DE00, stored as 3D D8 00 DE.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidTextTest,
    ::testing::Values(ValidCase{"Empty", "", L"", {}},
                      ValidCase{"Ascii", "A~\x7f", L"A~\x7f", {0x41, 0, 0x7E, 0, 0x7F, 0}},
                      ValidCase{"TwoBytes",
                                "\xc2\x80\xc3\xa9\xdf\xbf",
                                L"\u0080\u00e9\u07ff",
                                {0x80, 0, 0xE9, 0, 0xFF, 0x07}},
                      ValidCase{"ThreeBytes",
                                "\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbd\xef\xbf\xbf",
                                L"\u0800\u20ac\ufffd\uffff",
                                {0x00, 0x08, 0xAC, 0x20, 0xFD, 0xFF, 0xFF, 0xFF}},
                      ValidCase{
                          "FourBytesAsSurrogatePairs",
                          "\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
                          L"\U00010000\U0001F600\U0010FFFF",
                          {0x00, 0xD8, 0x00, 0xDC, 0x3D, 0xD8, 0x00, 0xDE, 0xFF, 0xDB, 0xFF, 0xDF}},
                      ValidCase{"Mixed",
                                "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z",
                                L"a\u00e9\u20ac\U0001F600z",
                                {0x61, 0, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x7A, 0}}),
    [](const ::testing::TestParamInfo<ValidCase>& info) { return info.param.label; });

struct BadUtf8Case {
  const char* label;
  std::string utf8;
  std::wstring wide;
};

class BadUtf8Test : public ::testing::TestWithParam<BadUtf8Case> {};

TEST_P(BadUtf8Test, EachByteThatStartsNoSequenceBecomesOneReplacement) {
  EXPECT_EQ(WideFromUtf8(GetParam().utf8), GetParam().wide);
}

// A broken sequence gives one replacement for each of its bytes, not one for the whole: E2 82 at
// the end becomes two. Decoding resumes at the very next byte, so the z after F0 9F 98 survives.
// When adding rows, mind that a hex escape swallows any hex digit that follows it, letters a to f
// included.
INSTANTIATE_TEST_SUITE_P(
    Table, BadUtf8Test,
    ::testing::Values(
        BadUtf8Case{"StrayContinuation", "a\x80z", L"a\ufffdz"},
        BadUtf8Case{"ImpossibleBytes", "\xfe\xff", L"\ufffd\ufffd"},
        BadUtf8Case{"TruncatedAtTheEnd", "a\xe2\x82", L"a\ufffd\ufffd"},
        BadUtf8Case{"TruncatedBeforeAscii", "\xf0\x9f\x98z", L"\ufffd\ufffd\ufffdz"},
        BadUtf8Case{"Overlong", "\xc0\xaf\xe0\x80\xaf", L"\ufffd\ufffd\ufffd\ufffd\ufffd"},
        BadUtf8Case{"EncodedSurrogate", "\xed\xa0\x80", L"\ufffd\ufffd\ufffd"},
        BadUtf8Case{"AboveTheLastCodePoint", "\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},
        BadUtf8Case{"FiveByteForm", "\xf8\x88\x80\x80\x80", L"\ufffd\ufffd\ufffd\ufffd\ufffd"},
        BadUtf8Case{"ValidAfterInvalid", "\xff\xc3\xa9", L"\ufffd\u00e9"}),
    [](const ::testing::TestParamInfo<BadUtf8Case>& info) { return info.param.label; });

struct BadWideCase {
  const char* label;
  std::wstring wide;
  std::string lenientUtf8;
};

// Builds text from numbers because a literal can't name a surrogate by its code point. The cast
// drops the upper bits where wchar_t has 16, so larger numbers need a wider one.
std::wstring Units(std::initializer_list<uint32_t> units) {
  std::wstring text;
  for (uint32_t unit : units) text.push_back(static_cast<wchar_t>(unit));
  return text;
}

class BadWideTest : public ::testing::TestWithParam<BadWideCase> {};

TEST_P(BadWideTest, LoneSurrogatesAreReplacedOrRefused) {
  const BadWideCase& c = GetParam();
  EXPECT_EQ(Utf8FromWide(c.wide), c.lenientUtf8);
  std::string strict = "left over";
  EXPECT_FALSE(WideToUtf8(c.wide, &strict));
  // On refusal the output is emptied; it holds neither its old text nor the part before the bad
  // unit.
  EXPECT_TRUE(strict.empty());
  // Stored as REG_SZ data, the replacement is what comes back.
  EXPECT_EQ(Utf16LeFromWide(c.wide), Utf16LeFromWide(WideFromUtf8(c.lenientUtf8)));
}

// HighBeforeHigh gives two replacements: the first unit is not followed by a low one, and neither
// is the second, but the z after them is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, BadWideTest,
    ::testing::Values(
        BadWideCase{"LoneHigh", Units({'a', 0xD800, 'z'}), "a\xef\xbf\xbdz"},
        BadWideCase{"LoneHighAtTheEnd", Units({'a', 0xDBFF}), "a\xef\xbf\xbd"},
        BadWideCase{"LoneLow", Units({0xDC00, 'z'}), "\xef\xbf\xbdz"},
        BadWideCase{"PairInTheWrongOrder", Units({0xDE00, 0xD83D}), "\xef\xbf\xbd\xef\xbf\xbd"},
        BadWideCase{"HighBeforeHigh", Units({0xD800, 0xDBFF, 'z'}), "\xef\xbf\xbd\xef\xbf\xbdz"}),
    [](const ::testing::TestParamInfo<BadWideCase>& info) { return info.param.label; });

TEST(TextEncodingTest, StrictConversionKeepsNul) {
  std::string utf8;
  // The length is passed so that the string really holds the NUL; the conversion must go by length
  // and not stop there, as decoding UTF-16LE does.
  EXPECT_TRUE(WideToUtf8(std::wstring(L"a\0b", 3), &utf8));
  EXPECT_EQ(utf8, std::string("a\0b", 3));
}

TEST(TextEncodingTest, ValuesAboveTheLastCodePointAreReplacedOrRefused) {
  if (sizeof(wchar_t) < 4) GTEST_SKIP() << "a 16-bit wchar_t cannot hold them";
  // 0x110000 is one past the last code point. Where wchar_t is signed, 0xFFFFFFFF becomes -1,
  // which a signed test against the upper limit alone would let through.
  std::wstring wide = Units({'a', 0x110000, 0x7FFFFFFF, 0xFFFFFFFF});
  EXPECT_EQ(Utf8FromWide(wide), "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
  std::string strict;
  EXPECT_FALSE(WideToUtf8(wide, &strict));
  // Each of the three becomes the single unit FFFD, stored as FD FF, and not a surrogate pair.
  EXPECT_EQ(Utf16LeFromWide(wide), (Bytes{'a', 0, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0, 0}));
}

struct Utf16LeCase {
  const char* label;
  Bytes data;
  std::wstring wide;
};

class Utf16LeDecodeTest : public ::testing::TestWithParam<Utf16LeCase> {};

TEST_P(Utf16LeDecodeTest, ReadsUpToTheTerminator) {
  EXPECT_EQ(WideFromUtf16Le(GetParam().data.data(), GetParam().data.size()), GetParam().wide);
}

// In HighBeforeTerminator the NUL ends the text before the low half is reached, so the high one
// stands alone and is replaced. In HighCutByTheOddByte only one whole unit, D83D, can be read from
// three bytes; the last byte is dropped and gives no replacement of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16LeDecodeTest,
    ::testing::Values(
        Utf16LeCase{"Nothing", {}, L""}, Utf16LeCase{"OnlyTheTerminator", {0, 0}, L""},
        Utf16LeCase{"StopsAtTheFirstNul", {'a', 0, 0, 0, 'b', 0, 0, 0}, L"a"},
        Utf16LeCase{"OddTrailingByteIgnored", {'a', 0, 'b'}, L"a"},
        Utf16LeCase{"OddTrailingByteAfterTerminator", {'a', 0, 0, 0, 'b'}, L"a"},
        Utf16LeCase{"SurrogatePair", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}, L"\U0001F600"},
        Utf16LeCase{"HighBeforeTerminator", {'a', 0, 0x3D, 0xD8, 0, 0, 0x00, 0xDE}, L"a\ufffd"},
        Utf16LeCase{"HighCutByTheOddByte", {0x3D, 0xD8, 0x00}, L"\ufffd"},
        Utf16LeCase{"LoneLow", {0x00, 0xDE, 'z', 0}, L"\ufffdz"},
        Utf16LeCase{"HighBeforeAscii", {0x3D, 0xD8, 'z', 0}, L"\ufffdz"}),
    [](const ::testing::TestParamInfo<Utf16LeCase>& info) { return info.param.label; });

}  // namespace
}  // namespace zorvamx::platform_test
