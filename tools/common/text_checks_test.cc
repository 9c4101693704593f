#include "common/text_checks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zorvamx::tools {
namespace {

struct Utf8Case {
  std::string text;
  size_t firstInvalid;  // npos when valid
};

std::ostream& operator<<(std::ostream& out, const Utf8Case& c) {
  for (unsigned char b : c.text) out << "\\x" << std::hex << static_cast<int>(b);
  return out;
}

class Utf8Check : public ::testing::TestWithParam<Utf8Case> {};

// Each text is copied into a buffer of exactly its size, so that a read past
// the end shows under AddressSanitizer.
TEST_P(Utf8Check, FindsTheFirstBadSequence) {
  const std::string& text = GetParam().text;
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::copy(text.begin(), text.end(), exact.get());
  EXPECT_EQ(FirstInvalidUtf8(std::string_view(exact.get(), text.size())), GetParam().firstInvalid);
}

constexpr size_t kValid = std::string_view::npos;

INSTANTIATE_TEST_SUITE_P(Table, Utf8Check,
                         ::testing::Values(Utf8Case{"", kValid}, Utf8Case{"plain", kValid},
                                           Utf8Case{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8a",
                                                    kValid},
                                           Utf8Case{"REGED\xef", 5},      // cut short at the end
                                           Utf8Case{"ab\xe2\x82", 2},     // cut short by one
                                           Utf8Case{"caf\xe9", 3},        // Windows-1252
                                           Utf8Case{"\xc0\xaf", 0},       // overlong '/'
                                           Utf8Case{"x\xe0\x80\xaf", 1},  // overlong, three bytes
                                           Utf8Case{"\xed\xa0\x80", 0},   // a surrogate
                                           Utf8Case{"\xf4\x90\x80\x80", 0},  // past U+10FFFF
                                           Utf8Case{"ok\x80", 2},            // a stray continuation
                                           Utf8Case{"\xc3\x28", 0},  // a lead without its tail
                                           Utf8Case{"\xf8\x88\x80\x80\x80", 0}));

}  // namespace
}  // namespace zorvamx::tools
