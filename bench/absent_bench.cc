// Reading a value that is absent, in a key that holds many other values,
// against the same read in an empty key: a read that looks through the
// whole key for another spelling of the name grows with the key. The
// settings observer reads two values that are usually absent on every pass.
#include <cstdio>

#include "benchmarks.h"
#include "bench_support.h"
#include "platform/registry.h"
#include "platform/tooling/registry_admin.h"
#include "value_fill.h"

namespace zorvamx::bench {

namespace {

using platform::KeyAccess;
using platform::RegistryKey;

// Microseconds one QueryValue of `name` takes; `*found` tells whether it read.
double TimeRead(const RegistryKey& key, const wchar_t* name, bool* found) {
  uint32_t type = 0, data = 0, size = sizeof data;
  Clock::time_point start = Clock::now();
  *found = key.QueryValue(name, &type, &data, &size);
  return Microseconds(Clock::now() - start);
}

}  // namespace

void RunAbsent(const Options& options) {
  BenchRegistry registry(/*withEndpoint=*/false);
  const std::wstring empty = registry.base() + L"\\EmptyKey";
  const std::wstring wide = registry.base() + L"\\WideKey";
  Clock::time_point fillStart = Clock::now();
  if (!platform::CreateKey(empty) || !platform::CreateKey(wide) ||
      !FillWithValues(wide, options.absentValues)) {
    std::printf("absent     could not make a key of %d values\n", options.absentValues);
    return;
  }
  double fillSeconds = Microseconds(Clock::now() - fillStart) / 1e6;
  RegistryKey emptyKey = RegistryKey::Open(empty, KeyAccess::kRead);
  RegistryKey wideKey = RegistryKey::Open(wide, KeyAccess::kRead);
  const std::wstring present = FillerValueName(options.absentValues / 2);
  Samples inEmpty, inWide, presentInWide;
  bool wrong = false, found = false;
  constexpr int kWarmUp = 3;
  for (int i = 0; i < options.absentSamples + kWarmUp; ++i) {
    double a = TimeRead(emptyKey, L"AbsentValue", &found);
    wrong = wrong || found;
    double b = TimeRead(wideKey, L"AbsentValue", &found);
    wrong = wrong || found;
    double c = TimeRead(wideKey, present.c_str(), &found);
    wrong = wrong || !found;
    if (i < kWarmUp) continue;
    inEmpty.Add(a);
    inWide.Add(b);
    presentInWide.Add(c);
  }
  double e50 = inEmpty.Percentile(50), w50 = inWide.Percentile(50);
  std::printf(
      "absent     %zu reads each of a value that is absent; a key of %d other values "
      "(made in %.1f s) vs an empty key%s\n",
      inWide.size(), options.absentValues, fillSeconds,
      wrong ? "; SOME READS GAVE THE WRONG ANSWER" : "");
  std::printf("absent     %6d values p50 %10.1f us  p99 %10.1f us\n", options.absentValues, w50,
              inWide.Percentile(99));
  std::printf("absent     empty key    p50 %10.1f us  p99 %10.1f us\n", e50,
              inEmpty.Percentile(99));
  std::printf(
      "absent     ratio        p50 %10.2f     (1 means the read does not depend on the "
      "key's size)\n",
      Ratio(w50, e50));
  std::printf("absent     a present value in the large key p50 %.1f us, for comparison\n",
              presentInWide.Percentile(50));
}

}  // namespace zorvamx::bench
