// The uppercase mapping names are compared by: one UTF-16 unit to one, from
// Unicode's simple mappings, the same whatever the locale.
#include "platform/name_folding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zorvamx::platform_test {
namespace {

using platform::UpcaseUnit;

TEST(NameFoldingTest, EachUnitMapsToItsSimpleUppercase) {
  struct Case {
    char16_t unit;
    char16_t upper;
  };
  const std::vector<Case> cases = {
      {u'a', u'A'},
      {u'z', u'Z'},
      {u'A', u'A'},
      {u'_', u'_'},
      {u'\u00e4', u'\u00c4'},  // Latin-1
      {u'\u00ff', u'\u0178'},  // outside Latin-1
      {u'\u0101', u'\u0100'},  // every other unit of Latin Extended-A
      {u'\u0100', u'\u0100'},
      {u'\u0131', u'I'},                     // dotless i, to an ASCII letter
      {u'\u00b5', u'\u039c'},                // micro sign, to Greek capital mu
      {u'\u03c2', u'\u03a3'},                // final sigma
      {u'\u0436', u'\u0416'},                // Cyrillic
      {u'\u0561', u'\u0531'},                // Armenian
      {u'\u1e01', u'\u1e00'},                // Latin Extended Additional
      {u'\u24d0', u'\u24b6'},                // circled letters
      {u'\uff41', u'\uff21'},                // fullwidth
      {u'\u00df', u'\u00df'},                // sharp s: its uppercase is two letters
      {u'\u01f0', u'\u01f0'},                // j with caron: likewise
      {char16_t{0xD801}, char16_t{0xD801}},  // surrogates stay
      {char16_t{0xDC28}, char16_t{0xDC28}},
      {u'\uffff', u'\uffff'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(UpcaseUnit(c.unit)), static_cast<int>(c.upper))
        << std::hex << static_cast<int>(c.unit);
  }
}

TEST(NameFoldingTest, NamesOrderByFoldedUnitsThenBySpelling) {
  std::vector<std::wstring> names = {L"b", L"\u00e4", L"A_", L"a", L"AB", L"\u00c4", L"B"};
  std::sort(names.begin(), names.end(), [](const std::wstring& x, const std::wstring& y) {
    return platform::NameLessIgnoringCase(x, y);
  });
  EXPECT_EQ(names,
            (std::vector<std::wstring>{L"a", L"AB", L"A_", L"B", L"b", L"\u00c4", L"\u00e4"}));
  EXPECT_EQ(platform::FoldName(L"\u00e4\U00010428x"),
            platform::FoldUtf8Name("\xc3\x84\xf0\x90\x90\xa8X"));
}

}  // namespace
}  // namespace zorvamx::platform_test
