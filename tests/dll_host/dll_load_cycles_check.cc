// A host that loads ZORVAMXAPOGUILibrary.dll, creates, initializes and
// deletes one controller (settings and endpoint both watched, four worker
// threads) and unloads the DLL, 10,000 times over, as a plug-in host or a
// control-panel applet does once per window. The process must be left as it
// was: whatever the DLL or its statically linked runtime takes per load
// (thread-local slots, handles, threads, memory) it gives back at unload.
// Prints what it measured every 1,000 cycles.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ZORVAMXAPOGUILibrary.h"
#include "platform/tooling/process_probe.h"  // heap bytes in use, threads
#include "registry_writes.h"
#include "support/host_registry_names.h"
#include "vendor_key_aside.h"

namespace {

const wchar_t kDllName[] = L"ZORVAMXAPOGUILibrary.dll";
const char kFactory[] = "_Z26CreateZORVAMXGUIControllerP15ZORVAMXViewBasePKw";
// An endpoint no audio driver has: the check owns its key.
const wchar_t kFxPropertiesKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\"
    L"{6d2f0b3e-9a41-4c7d-b8e5-2f1a7c9d4e60}\\FxProperties";
const wchar_t kEndpointKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\"
    L"{6d2f0b3e-9a41-4c7d-b8e5-2f1a7c9d4e60}";
const wchar_t kEndpointId[] = L"{0.0.0.00000000}.{6d2f0b3e-9a41-4c7d-b8e5-2f1a7c9d4e60}";
using zorvamx::testing::kEnabledValue;
using zorvamx::testing::kSettingsKey;
using zorvamx::testing::kSpeakerModeValue;
using zorvamx::testing::kVendorKey;

constexpr int kCycles = 10000;
constexpr int kWarmUp = 100;  // one-time allocations of the loader and the C runtime
constexpr int kReportEvery = 1000;

const auto* const kVendorKeyAside = ::testing::AddGlobalTestEnvironment(new VendorKeyAside);

// Laid out as a ZORVAMXViewBase (no data, the same virtual slots), so that
// this host binds to nothing of the DLL at load time.
class CountingView {
 public:
  virtual ~CountingView() = default;
  virtual void SetControlEnabled(int, bool) { Called(); }
  virtual void SetControlValue(int, double) { Called(); }
  virtual void OnSpeakerModeSupported() { Called(); }
  virtual void OnSpeakerModeNotSupported() { Called(); }

  ZORVAMXViewBase* AsView() { return reinterpret_cast<ZORVAMXViewBase*>(this); }
  long calls() const { return calls_; }

 private:
  void Called() { InterlockedIncrement(&calls_); }
  volatile long calls_ = 0;
};

// ------------------------------------------------------------ the figures

// The lowest free thread-local slot: it climbs when slots are leaked.
DWORD NextTlsIndex() {
  DWORD index = TlsAlloc();
  TlsFree(index);
  return index;
}

// The value the next handle gets: it climbs when handles are leaked, also
// where the system reports no handle count (Wine).
uintptr_t NextHandleValue() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(event);
  return reinterpret_cast<uintptr_t>(event);
}

DWORD HandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

// Committed private memory: heaps, thread stacks, anything mapped for the
// process alone.
uint64_t CommittedPrivateBytes() {
  uint64_t total = 0;
  MEMORY_BASIC_INFORMATION region;
  const char* address = nullptr;
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total;
}

struct Figures {
  DWORD tlsIndex;
  uintptr_t handleValue;
  DWORD handles;
  int threads;
  int64_t heapBytes;
  uint64_t committedBytes;
};

Figures MeasureNow() {
  using namespace zorvamx::platform;
  return {NextTlsIndex(), NextHandleValue(), HandleCount(),
          ThreadCount(),  HeapInUseBytes(),  CommittedPrivateBytes()};
}

// A worker that has left the DLL may still be ending (its stack and its
// system records not yet given back): the figures are taken once the
// process has no more threads than `threads`, or after a few seconds.
Figures Measure(int threads) {
  Figures figures = MeasureNow();
  for (int i = 0; i < 500 && figures.threads > threads; ++i) {
    Sleep(10);
    figures = MeasureNow();
  }
  return figures;
}

void Print(int cycle, const Figures& f) {
  std::printf("%6d  %9lu  %10llx  %7lu  %7d  %12lld  %14llu\n", cycle, f.tlsIndex,
              static_cast<unsigned long long>(f.handleValue), f.handles, f.threads,
              static_cast<long long>(f.heapBytes),
              static_cast<unsigned long long>(f.committedBytes));
  std::fflush(stdout);
}

// ------------------------------------------------------------ one cycle

// Load, create, initialize, delete, unload; the reason when a step fails or
// the DLL stays loaded, empty when all went well.
std::string OneCycle() {
  HMODULE dll = LoadLibraryW(kDllName);
  if (dll == nullptr) return "LoadLibrary failed with error " + std::to_string(GetLastError());
  using Factory = ZORVAMXGUIControllerInterface* (*)(ZORVAMXViewBase*, const wchar_t*);
  auto create = reinterpret_cast<Factory>(reinterpret_cast<void*>(GetProcAddress(dll, kFactory)));
  if (create == nullptr) return "no factory";
  CountingView view;
  ZORVAMXGUIControllerInterface* controller = create(view.AsView(), kEndpointId);
  controller->Initialize();
  delete controller;
  FreeLibrary(dll);
  if (view.calls() == 0) return "Initialize made no view call";
  // The workers' last references go as their threads leave the DLL.
  for (int i = 0; i < 2000 && GetModuleHandleW(kDllName) != nullptr; ++i) Sleep(1);
  if (GetModuleHandleW(kDllName) != nullptr) return "still loaded after FreeLibrary";
  return {};
}

TEST(DllLoadCyclesCheck, TenThousandLoadCyclesLeaveTheProcessAsItWas) {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kEndpointKey);
  WriteDword(kSettingsKey, kEnabledValue, 1);
  WriteDword(kFxPropertiesKey, kSpeakerModeValue, 1);

  std::printf(" cycle  tls index  next handle  handles  threads  heap in use  committed\n");
  const Figures start = MeasureNow();
  Print(0, start);
  Figures baseline{};
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    const std::string failure = OneCycle();
    ASSERT_EQ(failure, "") << "cycle " << cycle;
    if (cycle == kWarmUp) Print(cycle, baseline = Measure(start.threads));
    if (cycle % kReportEvery == 0) Print(cycle, Measure(start.threads));
  }
  const Figures last = Measure(start.threads);
  const int measured = kCycles - kWarmUp;
  EXPECT_EQ(last.tlsIndex, baseline.tlsIndex) << "thread-local slots leaked";
  EXPECT_EQ(last.handleValue, baseline.handleValue) << "handles leaked";
  EXPECT_EQ(last.handles, baseline.handles) << "handles leaked";
  EXPECT_EQ(last.threads, baseline.threads) << "threads left running";
  // Less than one byte a cycle: the smallest leaked block would show.
  EXPECT_LT(last.heapBytes, baseline.heapBytes + measured) << "heap memory leaked";
  // Heap growth shows above; here a leaked stack or mapping would.
  EXPECT_LT(last.committedBytes, baseline.committedBytes + (1u << 20)) << "memory leaked";

  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kEndpointKey);
}

}  // namespace
