#include "platform/name_folding.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/little_endian.h"
#include "platform/text_encoding.h"

namespace zorvamx::platform {

namespace {

struct UpcaseRun {
  uint16_t first;
  uint16_t last;
  uint16_t delta;  // added modulo 2^16
  uint16_t stride;
};

constexpr UpcaseRun kUpcaseRuns[] = {
#include "platform/upcase_table.inc"
};

}  // namespace

char16_t UpcaseUnit(char16_t unit) {
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
  // The last run that starts at or before the unit.
  const UpcaseRun* run =
      std::upper_bound(std::begin(kUpcaseRuns), std::end(kUpcaseRuns), unit,
                       [](char16_t value, const UpcaseRun& r) { return value < r.first; });
  if (run == std::begin(kUpcaseRuns)) return unit;
  --run;
  if (unit > run->last || (unit - run->first) % run->stride != 0) return unit;
  return static_cast<char16_t>(unit + run->delta);
}

std::u16string FoldName(std::wstring_view name) {
  // The same units REG_SZ data would hold, without the terminator.
  std::vector<uint8_t> bytes = Utf16LeFromWide(name);
  std::u16string folded;
  folded.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 2 < bytes.size(); i += 2) {  // the last two bytes end it
    folded.push_back(UpcaseUnit(static_cast<char16_t>(LoadLittleEndian16(&bytes[i]))));
  }
  return folded;
}

std::u16string FoldUtf8Name(std::string_view name) { return FoldName(WideFromUtf8(name)); }

bool NameLessIgnoringCase(std::wstring_view a, std::wstring_view b) {
  std::u16string x = FoldName(a);
  std::u16string y = FoldName(b);
  if (x != y) return x < y;
  return a < b;
}

}  // namespace zorvamx::platform
