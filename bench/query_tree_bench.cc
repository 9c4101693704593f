// zorvamx-reg query /s and export over a chain of nested keys, 3000 deep
// against 300 deep: a listing that costs the same per key takes ten times as
// long for ten times the keys; one that reopens every key from the root, a
// hundred times. Both print each key's full path, so their output itself
// grows with the square of the depth (a hundred times the text here); what
// may not grow so is the work per key. Runs the tool's own commands in this
// process, the listing counted and dropped, the export written to a scratch
// file.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "benchmarks.h"
#include "bench_support.h"
#include "platform/text_encoding.h"
#include "platform/tooling/registry_admin.h"
#include "registry/reg_command_line.h"
#include "registry/reg_commands.h"

namespace zorvamx::bench {

namespace {

struct Chain {
  std::wstring top;  // the first of the chain's keys
  int depth = 0;
};

// `depth` keys, each the only subkey of the one before, below `parent`.
bool MakeChain(const std::wstring& parent, int depth, Chain* chain) {
  chain->top = parent + L"\\Chain" + std::to_wstring(depth);
  chain->depth = depth;
  std::wstring deepest = chain->top;
  for (int i = 1; i < depth; ++i) deepest += L"\\k";
  return platform::CreateKey(deepest);
}

// Removes the chain from its deep end, a hundred keys at a time, so that no
// removal holds more than a hundred folders open.
void RemoveChain(const Chain& chain) {
  for (int level = chain.depth - 100; level > 0; level -= 100) {
    std::wstring path = chain.top;
    for (int i = 1; i < level; ++i) path += L"\\k";
    platform::DeleteKeyTree(path + L"\\k");
  }
  platform::DeleteKeyTree(chain.top);
}

// Keys listed by one `query /s` of the chain, or -1 when the command failed.
int QueryOnce(const Chain& chain, double* us) {
  std::string key = "HKLM\\" + platform::Utf8FromWide(chain.top);
  tools::RegParseResult parsed = tools::ParseRegCommandLine({"query", key, "/s"});
  if (!parsed.command) return -1;
  std::ostringstream out, err;
  Clock::time_point start = Clock::now();
  int code = tools::RunQuery(*parsed.command, out, err);
  *us = Microseconds(Clock::now() - start);
  if (code != tools::kExitDone) return -1;
  int keys = 0;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("HKEY_LOCAL_MACHINE\\", 0) == 0) ++keys;
  return keys;
}

// One `export` of the chain to `file`, or false when the command failed.
bool ExportOnce(const Chain& chain, const std::string& file, double* us) {
  std::string key = "HKLM\\" + platform::Utf8FromWide(chain.top);
  tools::RegParseResult parsed = tools::ParseRegCommandLine({"export", key, file, "/y"});
  if (!parsed.command) return false;
  std::ostringstream out, err;
  Clock::time_point start = Clock::now();
  int code = tools::RunExport(*parsed.command, out, err);
  *us = Microseconds(Clock::now() - start);
  return code == tools::kExitDone;
}

void PrintRatio(const char* name, const double p50[2], const int depths[2]) {
  std::printf(
      "%-12s ratio    p50 %10.1f     (%dx the keys: %d = linear, %d = "
      "quadratic in depth)\n",
      name, Ratio(p50[1], p50[0]), depths[1] / depths[0], depths[1] / depths[0],
      (depths[1] / depths[0]) * (depths[1] / depths[0]));
}

}  // namespace

void RunQueryTree(const Options& options) {
  BenchRegistry registry(/*withEndpoint=*/false);
  const int depths[2] = {options.treeDepth / 10, options.treeDepth};
  const int runs[2] = {options.treeRuns * 3, options.treeRuns};
  double p50[2] = {0, 0};
  double exportP50[2] = {0, 0};
  for (int d = 0; d < 2; ++d) {
    Chain chain;
    if (!MakeChain(registry.base(), depths[d], &chain)) {
      std::printf("query_tree could not make a chain of %d keys\n", depths[d]);
      RemoveChain(chain);
      return;
    }
    Samples times, exportTimes;
    int listed = 0;
    bool exported = true;
    const std::string file = registry.rootFolder() + ".reg";
    for (int i = 0; i < runs[d]; ++i) {
      double us = 0;
      listed = QueryOnce(chain, &us);
      times.Add(us);
      exported = ExportOnce(chain, file, &us) && exported;
      exportTimes.Add(us);
    }
    std::remove(file.c_str());
    RemoveChain(chain);
    p50[d] = times.Percentile(50);
    exportP50[d] = exportTimes.Percentile(50);
    std::printf("query_tree   %5d deep  p50 %10.1f ms  (%d runs; keys listed %d of %d)\n",
                depths[d], p50[d] / 1e3, runs[d], listed, depths[d]);
    std::printf("export_tree  %5d deep  p50 %10.1f ms  (%d runs%s)\n", depths[d],
                exportP50[d] / 1e3, runs[d], exported ? "" : "; the export failed");
  }
  PrintRatio("query_tree", p50, depths);
  PrintRatio("export_tree", exportP50, depths);
}

}  // namespace zorvamx::bench
