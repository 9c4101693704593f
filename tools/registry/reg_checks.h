// What the registry would refuse, found before a command changes anything,
// and the reasons behind a failure, for zorvamx-reg's messages.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace zorvamx::tools {

// Why the key at `path` and its missing parents cannot be created (a name
// too long, a value of the same name on the way); empty when nothing is in
// the way.
std::string NewKeyProblem(const std::wstring& path);

// Why the key at `path` cannot take the value `name` with `size` bytes of
// data; empty when nothing is in the way.
std::string NewValueProblem(const std::wstring& path, const std::wstring& name, size_t size);

// Why `size` bytes of data are too many for the value `name`; empty when
// they are not.
std::string ValueSizeProblem(const std::wstring& name, size_t size);

// ": problem" to follow a failure message, or empty when there is none.
std::string ReasonSuffix(const std::wstring& problem);

// ": the reason" after a failure on the key at `path`, or empty when the
// platform sees none.
std::string KeyFailureReason(const std::wstring& path, bool forWriting);

inline constexpr char kDoneMessage[] = "The operation completed successfully.\n";

// The key at `path`, opened for reading. When it cannot be opened, says so
// on `err` as reg does, with the reason, and returns a closed key.
platform::RegistryKey OpenOrReport(const std::wstring& path, std::ostream& err);

// Says on `err` that the value `name` of the key at `path` is not there.
void ReportValueNotFound(const std::wstring& path, const std::wstring& name, std::ostream& err);

// "the default value" or "the value 'NAME'", for messages.
std::string ValueLabel(const std::wstring& name);

// Paths below the root: the parent ("A\B" -> "A", "A" -> "") and the last
// name ("A\B" -> "B", "A" -> "A").
std::wstring ParentKeyPath(const std::wstring& path);
std::wstring_view LastKeyName(std::wstring_view path);

// "HKEY_LOCAL_MACHINE\A" + "\B".
std::wstring SubkeyPath(const std::wstring& parent, const std::wstring& name);

}  // namespace zorvamx::tools
