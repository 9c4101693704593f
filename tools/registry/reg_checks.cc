#include "registry/reg_checks.h"

#include "common/text_checks.h"
#include "common/value_format.h"
#include "platform/tooling/registry_admin.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

std::wstring SubkeyPath(const std::wstring& parent, const std::wstring& name) {
  return parent.empty() ? name : parent + L'\\' + name;
}

std::string NewKeyProblem(const std::wstring& path) {
  std::wstring parent;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(L'\\', start);
    std::wstring name = path.substr(start, end == std::wstring::npos ? end : end - start);
    std::wstring problem = platform::EntryProblem(parent, name, /*is_value=*/false);
    if (!problem.empty()) {
      return "cannot create the key " + FullKeyName(SubkeyPath(parent, name)) + ": " +
             Printable(problem);
    }
    parent = SubkeyPath(parent, name);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return std::string();
}

std::string NewValueProblem(const std::wstring& path, const std::wstring& name, size_t size) {
  std::string value = name.empty() ? "the default value" : "the value '" + Printable(name) + "'";
  std::wstring problem = platform::EntryProblem(path, name, /*is_value=*/true);
  if (!problem.empty()) {
    return "cannot set " + value + " of " + FullKeyName(path) + ": " + Printable(problem);
  }
  if (size > platform::MaxValueBytes()) {
    return "cannot set " + value + ": its data is " + std::to_string(size) +
           " bytes; the registry stores at most " + std::to_string(platform::MaxValueBytes());
  }
  return std::string();
}

std::string ReasonSuffix(const std::wstring& problem) {
  return problem.empty() ? std::string() : ": " + Printable(problem);
}

std::string KeyFailureReason(const std::wstring& path, bool forWriting) {
  return ReasonSuffix(platform::KeyProblem(path, forWriting));
}

}  // namespace zorvamx::tools
