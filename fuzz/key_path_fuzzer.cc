// Endpoint identifiers through BuildFxPropertiesKeyPath, and any key path
// through the Linux stand-in's path handling. Checks what callers rely on:
// the built path keeps the identifier's tail and names the effect-property
// key; a split path never yields a name that could leave its folder; names
// survive the way to file names and back, and fold without growing.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "endpoint/fx_properties_key.h"
#include "fuzz_input.h"
#include "platform/linux/key_path_linux.h"
#include "platform/name_folding.h"
#include "platform/text_encoding.h"

namespace standin = zorvamx::platform::standin;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckName(const std::string& name) {
  for (bool isValue : {false, true}) {
    std::string fileName = standin::NameToFileName(name, isValue);
    Check(!fileName.empty());
    Check(fileName.find('/') == std::string::npos);
    Check(fileName[0] != '.');
    Check(standin::FileNameToName(fileName, isValue) == name);
  }
  Check(zorvamx::platform::WideFromUtf8(name).size() <= name.size());
  // Folding, as every lookup does it, never lengthens a name: each code
  // point takes at least as many UTF-8 bytes as UTF-16 units.
  Check(zorvamx::platform::FoldUtf8Name(name).size() <= name.size());
}

void CheckKeyPath(const std::wstring& path) {
  std::vector<std::string> names;
  if (!standin::SplitKeyPath(path, &names)) return;
  std::wstring joined;
  for (const std::string& name : names) {
    Check(!name.empty() && name != "." && name != "..");
    Check(name.find('\0') == std::string::npos);
    CheckName(name);
    if (!joined.empty()) joined += L'\\';
    joined += zorvamx::platform::WideFromUtf8(name);
  }
  // Accepted text is valid Unicode, so it comes back exactly.
  Check(joined == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text = zorvamx::fuzz::WideText(data, size);

  std::optional<std::wstring> path = zorvamx::endpoint::BuildFxPropertiesKeyPath(text);
  size_t brace = text.rfind(L'{');
  Check(path.has_value() == (brace != std::wstring::npos && brace + 1 < text.size()));
  if (path) {
    const std::wstring prefix = std::wstring(zorvamx::endpoint::kRenderEndpointsKeyPath) + L"\\";
    const std::wstring suffix = std::wstring(L"\\") + zorvamx::endpoint::kFxPropertiesSubkey;
    Check(path->compare(0, prefix.size(), prefix) == 0);
    Check(path->size() >= prefix.size() + suffix.size());
    Check(path->compare(path->size() - suffix.size(), suffix.size(), suffix) == 0);
    Check(path->substr(prefix.size(), path->size() - prefix.size() - suffix.size()) ==
          text.substr(brace));
    CheckKeyPath(*path);
  }
  CheckKeyPath(text);

  // Raw bytes as a file name found on disk: decoding never fails.
  std::string fileName(reinterpret_cast<const char*>(data), size);
  for (bool isValue : {false, true}) {
    std::string name = standin::FileNameToName(fileName, isValue);
    Check(name.size() <= fileName.size());
  }
  return 0;
}
