#include <windows.h>

#include "trace_mark.h"

namespace zorvamx::bench {

// The server trace prints the name of an event looked up: one round trip.
void EmitTraceMark(const std::string& label) {
  std::string ascii = std::string(kTraceMarkPrefix) + label;
  std::wstring name(ascii.begin(), ascii.end());
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  if (event != nullptr) CloseHandle(event);
}

}  // namespace zorvamx::bench
