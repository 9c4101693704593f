// Why a key cannot be watched, in words for a tool to print: what the
// library's silence leaves a user to guess.
#pragma once

#include <string>

namespace zorvamx::platform {

// The error of a failed change request (RegistryKey::ChangeRequestError) in
// words, naming the system limit to raise when one stands in the way.
std::wstring ChangeRequestProblem(int error);

}  // namespace zorvamx::platform
