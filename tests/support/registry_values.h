// Short-hands for tests that arrange registry values through the seam.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvamx::testing {

// Each creates the key first when it is missing; all fail the test on error.
void WriteDword(const std::wstring& key, const std::wstring& name, uint32_t value);
void WriteRaw(const std::wstring& key, const std::wstring& name, uint32_t type,
              const std::vector<uint8_t>& data);
void WriteString(const std::wstring& key, const std::wstring& name, const std::wstring& text);
void RemoveValue(const std::wstring& key, const std::wstring& name);

// The value as a 4-byte REG_DWORD, or nothing when absent or of another shape.
std::optional<uint32_t> ReadDword(const std::wstring& key, const std::wstring& name);

// Runs the test writer process with `arguments` and waits for it: its exit
// code, or -1 when it could not start or did not end within 60 s.
int WriterExitCode(const std::vector<std::wstring>& arguments);
// The same, failing the test unless the writer succeeds.
void RunWriter(const std::vector<std::wstring>& arguments);

}  // namespace zorvamx::testing
