// zorvamx-reg import of 20 keys of 1,000 values each into keys that are not
// there yet, against `cp -r` of the folder the import leaves (the least that
// making those files can cost). The import runs the tool's own command in
// this process; cp runs as the process it is.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "benchmarks.h"
#include "platform/text_encoding.h"
#include "platform/tooling/registry_admin.h"
#include "registry/reg_command_line.h"
#include "registry/reg_commands.h"

extern char** environ;

namespace zorvamx::bench {

namespace {

constexpr int kKeys = 20;
constexpr int kValuesPerKey = 1000;

// The .reg file: each key a section of DWORD and string values.
std::string ImportText(const std::wstring& top) {
  std::string text = "Windows Registry Editor Version 5.00\r\n";
  const std::string key = "HKEY_LOCAL_MACHINE\\" + platform::Utf8FromWide(top);
  for (int k = 0; k < kKeys; ++k) {
    text += "\r\n[" + key + "\\Key" + std::to_string(k) + "]\r\n";
    for (int v = 0; v < kValuesPerKey; ++v) {
      char line[96];
      if (v % 2 == 0) {
        std::snprintf(line, sizeof line, "\"Value%d\"=dword:%08x\r\n", v, v);
      } else {
        std::snprintf(line, sizeof line, "\"Value%d\"=\"text of value %d\"\r\n", v, v);
      }
      text += line;
    }
  }
  return text;
}

bool ImportOnce(const std::string& file, double* us) {
  tools::RegParseResult parsed = tools::ParseRegCommandLine({"import", file});
  if (!parsed.command) return false;
  std::ostringstream out, err;
  Clock::time_point start = Clock::now();
  int code = tools::RunImport(*parsed.command, out, err);
  *us = Microseconds(Clock::now() - start);
  if (code != tools::kExitDone) std::printf("import failed: %s", err.str().c_str());
  return code == tools::kExitDone;
}

// `cp -r from to`, timed; false when it failed.
bool CopyOnce(const std::string& from, const std::string& to, double* us) {
  const char* argv[] = {"cp", "-r", from.c_str(), to.c_str(), nullptr};
  Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  *us = Microseconds(Clock::now() - start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void RunImport(const Options& options) {
  BenchRegistry registry(/*withEndpoint=*/false);
  const std::string root = registry.rootFolder();
  const std::string file = root + ".import.reg";
  const int runs = options.treeRuns * 2 + 1;
  Samples imports, copies;
  for (int run = 0; run < runs; ++run) {
    const std::wstring top = registry.base() + L"\\Import" + std::to_wstring(run);
    {
      std::ofstream out(file, std::ios::binary);
      out << ImportText(top);
    }
    double us = 0;
    if (!ImportOnce(file, &us)) break;
    imports.Add(us);
    // The folder the import made, copied beside the root.
    std::string folder = root;
    for (char c : platform::Utf8FromWide(L"\\" + top)) folder += c == '\\' ? '/' : c;
    const std::string copy = root + ".copy";
    if (!CopyOnce(folder, copy, &us)) {
      std::printf("import: cp -r %s failed\n", folder.c_str());
      break;
    }
    copies.Add(us);
    const char* remove[] = {"rm", "-rf", copy.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "rm", nullptr, nullptr, const_cast<char**>(remove), environ) == 0) {
      waitpid(pid, nullptr, 0);
    }
    platform::DeleteKeyTree(top);
  }
  std::remove(file.c_str());
  double importP50 = imports.Percentile(50);
  double copyP50 = copies.Percentile(50);
  std::printf("import       %d keys x %d values  p50 %10.1f ms  (%zu runs)\n", kKeys, kValuesPerKey,
              importP50 / 1e3, imports.size());
  std::printf("import_floor cp -r of its folder   p50 %10.1f ms  (%zu runs)\n", copyP50 / 1e3,
              copies.size());
  std::printf("import       ratio    p50 %10.2f     (goal: at most 1.5 times cp -r)\n",
              Ratio(importP50, copyP50));
}

}  // namespace zorvamx::bench
