#include "endpoint/property_key_value_name.h"

#include <cwchar>

namespace zorvamx::endpoint {

namespace {

// Formats into a buffer of `N` units and appends what fits. swprintf never
// writes past the bound; on overflow it reports failure and nothing is kept.
template <size_t N, typename... Args>
void AppendBounded(std::wstring& text, const wchar_t* format, Args... args) {
  wchar_t buffer[N];
  int written = std::swprintf(buffer, N, format, args...);
  if (written > 0) text.append(buffer, static_cast<size_t>(written));
}

}  // namespace

void AppendPropertyKeyValueName(const PropertyKey& key, std::wstring& text) {
  const FormatId& id = key.formatId;
  text += L'{';
  // 36 characters and the terminator fill the 37 units exactly.
  AppendBounded<37>(text, L"%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x",
                    static_cast<unsigned>(id.data1), static_cast<unsigned>(id.data2),
                    static_cast<unsigned>(id.data3), static_cast<unsigned>(id.data4[0]),
                    static_cast<unsigned>(id.data4[1]), static_cast<unsigned>(id.data4[2]),
                    static_cast<unsigned>(id.data4[3]), static_cast<unsigned>(id.data4[4]),
                    static_cast<unsigned>(id.data4[5]), static_cast<unsigned>(id.data4[6]),
                    static_cast<unsigned>(id.data4[7]));
  text += L"},";
  AppendBounded<36>(text, L"%u", static_cast<unsigned>(key.propertyNumber));
}

std::wstring PropertyKeyValueName(const PropertyKey& key) {
  std::wstring name;
  AppendPropertyKeyValueName(key, name);
  return name;
}

}  // namespace zorvamx::endpoint
