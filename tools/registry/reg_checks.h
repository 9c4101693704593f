// What the registry would refuse, found before a command changes anything,
// and the reasons behind a failure, for zorvamx-reg's messages.
#pragma once

#include <cstddef>
#include <string>

namespace zorvamx::tools {

// Why the key at `path` and its missing parents cannot be created (a name
// too long, a value of the same name on the way); empty when nothing is in
// the way.
std::string NewKeyProblem(const std::wstring& path);

// Why the key at `path` cannot take the value `name` with `size` bytes of
// data; empty when nothing is in the way.
std::string NewValueProblem(const std::wstring& path, const std::wstring& name, size_t size);

// ": problem" to follow a failure message, or empty when there is none.
std::string ReasonSuffix(const std::wstring& problem);

// ": the reason" after a failure on the key at `path`, or empty when the
// platform sees none.
std::string KeyFailureReason(const std::wstring& path, bool forWriting);

// "HKEY_LOCAL_MACHINE\A" + "\B".
std::wstring SubkeyPath(const std::wstring& parent, const std::wstring& name);

}  // namespace zorvamx::tools
