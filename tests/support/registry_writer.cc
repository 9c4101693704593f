// zorvamx_test_writer: writes registry values from another process, for
// tests that watch or read a key while someone else changes it.
//
//   zorvamx_test_writer set KEY NAME VALUE [NAME VALUE...]
//       Writes each VALUE (decimal or 0x hex) as a REG_DWORD, in order.
//   zorvamx_test_writer flip KEY NAME COUNT [PAUSE_MS]
//       Writes COUNT REG_DWORDs 1, 0, 1, ... so each write changes the
//       data, pausing PAUSE_MS milliseconds after each.
//   zorvamx_test_writer race KEY NAME COUNT
//       Rewrites NAME COUNT times as fast as it can with REG_BINARY data of
//       changing size and content (see race_pattern.h).
//
// KEY is a path below the root (backslash-separated); arguments are taken
// as UTF-8. Exit code 0 on success, 1 when a write fails, 2 on bad usage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "platform/thread.h"
#include "race_pattern.h"  // beside this file

namespace {

using zorvamx::platform::KeyAccess;
using zorvamx::platform::RegistryKey;
using zorvamx::platform::WideFromUtf8;

int Usage(const char* problem) {
  std::fprintf(stderr,
               "zorvamx_test_writer: %s\n"
               "usage: zorvamx_test_writer set KEY NAME VALUE [NAME VALUE...]\n"
               "       zorvamx_test_writer flip KEY NAME COUNT [PAUSE_MS]\n"
               "       zorvamx_test_writer race KEY NAME COUNT\n",
               problem);
  return 2;
}

int Failed(const char* what, const char* name) {
  std::fprintf(stderr, "zorvamx_test_writer: %s: %s\n", what, name);
  return 1;
}

bool ParseNumber(const char* text, uint32_t* number) {
  if (text[0] == '\0' || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 0);
  if (*end != '\0' || value > UINT32_MAX) return false;
  *number = static_cast<uint32_t>(value);
  return true;
}

int Set(const RegistryKey& key, int count, char** pairs) {
  if (count == 0 || count % 2 != 0) return Usage("set needs NAME VALUE pairs");
  std::vector<uint32_t> values;
  for (int i = 0; i < count; i += 2) {
    uint32_t value = 0;
    if (!ParseNumber(pairs[i + 1], &value)) return Usage("VALUE must be a 32-bit number");
    values.push_back(value);
  }
  for (int i = 0; i < count; i += 2) {
    if (!key.SetDword(WideFromUtf8(pairs[i]), values[i / 2]))
      return Failed("cannot write", pairs[i]);
  }
  return 0;
}

int Flip(const RegistryKey& key, const char* name, uint32_t count, uint32_t pauseMs) {
  std::wstring valueName = WideFromUtf8(name);
  for (uint32_t i = 0; i < count; ++i) {
    if (!key.SetDword(valueName, i % 2 == 0 ? 1 : 0)) return Failed("cannot write", name);
    if (pauseMs > 0) zorvamx::platform::SleepMilliseconds(pauseMs);
  }
  return 0;
}

int Race(const RegistryKey& key, const char* name, uint32_t count) {
  std::wstring valueName = WideFromUtf8(name);
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t byte = zorvamx::test::RacePatternByte(i);
    data.assign(zorvamx::test::RacePatternSize(byte), byte);
    if (!key.SetValue(valueName, zorvamx::platform::kRegBinary, data.data(),
                      static_cast<uint32_t>(data.size()))) {
      return Failed("cannot write", name);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage("missing arguments");
  std::string command = argv[1];
  if (command != "set" && command != "flip" && command != "race") {
    return Usage("unknown command");
  }
  uint32_t count = 0;
  uint32_t pauseMs = 0;
  if (command == "flip" || command == "race") {
    int most = command == "flip" ? 6 : 5;
    if (argc < 5 || argc > most) return Usage("wrong number of arguments");
    if (!ParseNumber(argv[4], &count)) return Usage("COUNT must be a number");
    if (argc == 6 && !ParseNumber(argv[5], &pauseMs)) return Usage("PAUSE_MS must be a number");
  }
  RegistryKey key = RegistryKey::Open(WideFromUtf8(argv[2]), KeyAccess::kWrite);
  if (!key) return Failed("cannot open for writing", argv[2]);
  if (command == "set") return Set(key, argc - 3, argv + 3);
  if (command == "flip") return Flip(key, argv[3], count, pauseMs);
  return Race(key, argv[3], count);
}
