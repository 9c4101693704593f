#include "registry/reg_search.h"

#include <cstdint>
#include <vector>

#include "platform/little_endian.h"
#include "platform/name_folding.h"
#include "platform/text_encoding.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

std::u16string Units(const std::wstring& text, bool caseSensitive) {
  if (!caseSensitive) return platform::FoldName(text);
  std::vector<uint8_t> bytes = platform::Utf16LeFromWide(text);
  std::u16string units;
  for (size_t i = 0; i + 2 < bytes.size(); i += 2) {  // the last two: its NUL
    units.push_back(static_cast<char16_t>(platform::LoadLittleEndian16(&bytes[i])));
  }
  return units;
}

// Whether `text` matches `pattern` whole, '*' matching any run of units:
// the usual greedy walk that goes back to the last star, linear in practice
// and never worse than the product of the lengths.
bool GlobMatches(const std::u16string& pattern, const std::u16string& text) {
  size_t p = 0, t = 0, star = std::u16string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::u16string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

Matcher::Matcher(const RegSearch& search)
    : search_(search), pattern_(Units(search.pattern, search.caseSensitive)) {
  if (!search.exact) pattern_ = u"*" + pattern_ + u"*";
}

bool Matcher::operator()(const std::wstring& text) const {
  return GlobMatches(pattern_, Units(text, search_.caseSensitive));
}

}  // namespace zorvamx::tools
