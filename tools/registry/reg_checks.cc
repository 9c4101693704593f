#include "registry/reg_checks.h"

#include "common/text_checks.h"
#include "common/value_format.h"
#include "platform/key_path_components.h"
#include "platform/tooling/registry_admin.h"

namespace zorvamx::tools {

namespace platform = zorvamx::platform;

namespace {

constexpr char kNotFound[] =
    "ERROR: The system was unable to find the specified registry key or value";

}  // namespace

platform::RegistryKey OpenOrReport(const std::wstring& path, std::ostream& err) {
  platform::RegistryKey key = platform::RegistryKey::Open(path, platform::KeyAccess::kRead);
  if (!key) err << kNotFound << KeyFailureReason(path, false) << ".\n";
  return key;
}

void ReportValueNotFound(const std::wstring& path, const std::wstring& name, std::ostream& err) {
  err << kNotFound << ": " << ValueLabel(name) << " of " << FullKeyName(path) << ".\n";
}

std::string ValueLabel(const std::wstring& name) {
  return name.empty() ? "the default value" : "the value '" + Printable(name) + "'";
}

std::wstring SubkeyPath(const std::wstring& parent, const std::wstring& name) {
  // Joining to an empty parent with a backslash would put an empty name at the front of the path.
  return parent.empty() ? name : parent + L'\\' + name;
}

std::wstring ParentKeyPath(const std::wstring& path) {
  size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring_view LastKeyName(std::wstring_view path) {
  size_t slash = path.rfind(L'\\');
  // The view points into the caller's characters, so it must not outlive them.
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

std::string NewKeyProblem(const std::wstring& path) {
  std::wstring parent;
  std::string reason;
  platform::ForEachKeyPathComponent(path, [&](std::wstring_view name) {
    // Asked with the parent as it was, then `parent` grows, so the message names the key that
    // failed. If B is refused in "A\B\C", the question is B below "A" and the message names "A\B".
    std::wstring problem = platform::EntryProblem(parent, name, /*isValue=*/false);
    parent = SubkeyPath(parent, std::wstring(name));
    if (problem.empty()) return true;
    reason = "cannot create the key " + FullKeyName(parent) + ": " + Printable(problem);
    return false;
  });
  return reason;
}

std::string NewValueProblem(const std::wstring& path, const std::wstring& name, size_t size) {
  std::string value = ValueLabel(name);
  // Asked before the size, so a bad name is reported even when the data is too large as well.
  std::wstring problem = platform::EntryProblem(path, name, /*isValue=*/true);
  if (!problem.empty()) {
    return "cannot set " + value + " of " + FullKeyName(path) + ": " + Printable(problem);
  }
  return ValueSizeProblem(name, size);
}

std::string ValueSizeProblem(const std::wstring& name, size_t size) {
  // Data of exactly the maximum size is accepted.
  if (size <= platform::MaxValueBytes()) return std::string();
  return "cannot set " + ValueLabel(name) + ": its data is " + std::to_string(size) +
         " bytes; the registry stores at most " + std::to_string(platform::MaxValueBytes());
}

std::string ReasonSuffix(const std::wstring& problem) {
  return problem.empty() ? std::string() : ": " + Printable(problem);
}

std::string KeyFailureReason(const std::wstring& path, bool forWriting) {
  std::wstring problem = platform::KeyProblem(path, forWriting);
  if (problem.empty() && forWriting) problem = platform::KeyLockProblem(path);
  return ReasonSuffix(problem);
}

}  // namespace zorvamx::tools
